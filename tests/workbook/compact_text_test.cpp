#include "workbook/compact_text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "workbook/block_pool.h"

namespace tabulon::workbook {
namespace {

TEST(CompactTextTest, KeepsEveryTextAsAssigned) {
  const std::u16string long_text(300, u'x');
  const std::u16string with_nul(u"a\0b", 3);
  for (const std::u16string& text : {std::u16string(), std::u16string(u"East"), long_text, with_nul,
                                     std::u16string(u"\xD800 lone")}) {
    TCompactText compact(text);
    EXPECT_EQ(compact.View(), text);
    EXPECT_EQ(compact.Empty(), text.empty());
  }
}

TEST(CompactTextTest, RepeatedShortTextsShareOneBlockAndLongOnesDoNot) {
  TCompactText a(u"Product 12");
  TCompactText b(u"Product 12");
  TCompactText c(u"Product 13");
  EXPECT_TRUE(a.SharesBlockWith(b));
  EXPECT_FALSE(a.SharesBlockWith(c));
  const std::u16string long_text(65, u'y');
  TCompactText d(long_text);
  TCompactText e(long_text);
  EXPECT_FALSE(d.SharesBlockWith(e));
  EXPECT_EQ(d.View(), e.View());
}

TEST(CompactTextTest, SharedBlockOutlivesEachHolder) {
  auto a = std::make_unique<TCompactText>(u"North");
  TCompactText b(u"North");
  ASSERT_TRUE(a->SharesBlockWith(b));
  a.reset();
  EXPECT_EQ(b.View(), u"North");
  b.Assign(b.View());  // assigning its own text keeps it
  EXPECT_EQ(b.View(), u"North");
  TCompactText moved(std::move(b));
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(moved.View(), u"North");
  moved = u"South";
  EXPECT_EQ(moved.View(), u"South");
}

// Texts made on a thread that ends are dropped on another; once every holder is gone, every
// block is back in the pool (a reference lost or dropped twice shows in the count, and the
// sanitizer build catches a block used after it was freed).
TEST(CompactTextTest, BlocksGoBackOnceTheirLastHolderIsGone) {
  const std::size_t in_use_before = PoolInUseBytes();
  std::vector<TCompactText> kept;
  std::thread maker([&kept] {
    for (int i = 0; i < 20000; ++i) {
      const std::u16string text = u"Region " +
                                  std::u16string(1, static_cast<char16_t>(u'A' + i % 7)) +
                                  (i % 3 == 0 ? u"" : std::u16string(i % 50, u'z'));
      TCompactText compact(text);
      if (i % 2 == 0) kept.push_back(std::move(compact));
    }
  });
  maker.join();
  for (std::size_t i = 0; i < kept.size(); ++i) {
    ASSERT_TRUE(kept[i].View().starts_with(u"Region ")) << i;
  }
  kept.clear();
  EXPECT_EQ(PoolInUseBytes(), in_use_before);
}

}  // namespace
}  // namespace tabulon::workbook
