/*
 * Tests the shared-string table. Add returns one index per distinct item and gives a repeat its
 * earlier index. WriteXLSX emits the sst part with the items in index order. PartOf writes a table
 * into a memory stream and returns the bytes. Header builds the expected opening, with count and
 * uniqueCount set to the same number; that number is the distinct item count, so it is 5 after six
 * Adds in the first test.
 */
#include "xlsx/shared_strings.h"

#include <gtest/gtest.h>

#include "workbook/workbook.h"
#include "xlsx/xlsx_escapes.h"
#include "xlsx_test_support.h"

using namespace tabulon;
using namespace tabulon::workbook;
using namespace tabulon::xlsx;
using namespace tabulon::testing;

namespace {

std::string PartOf(const TOXLSXSharedStrings_Export& aTable, const TOExport& aBook) {
  platform::TMemoryStream stream;
  aTable.WriteXLSX(stream, aBook);
  return stream.ToString();
}

std::string Header(int aCount) {
  const std::string n = std::to_string(aCount);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<sst xmlns=\"" +
         kNsMain + "\" count=\"" + n + "\" uniqueCount=\"" + n + "\">";
}

}  // namespace

TEST(SharedStrings, PartTextAndIndexes) {
  TOExport book;
  TOXLSXSharedStrings_Export table;
  EXPECT_EQ(table.Add(XLSXSharedStringItem(u"first")), 0);
  EXPECT_EQ(table.Add(XLSXSharedStringItem(u"second")), 1);
  // A repeat of an earlier item returns that item's first index and adds no new entry.
  EXPECT_EQ(table.Add(XLSXSharedStringItem(u"first")), 0);
  EXPECT_EQ(table.Add(XLSXSharedStringItem(u"First")), 2);   // letter case counts
  EXPECT_EQ(table.Add(XLSXSharedStringItem(u" first")), 3);  // kept whitespace counts
  EXPECT_EQ(table.Add(XLSXSharedStringItem(u"\u4E2D\u6587 & <x>")), 4);
  // Items come out in index order. The leading space adds xml:space. Both & and < are escaped, but
  // > is not. The non-ASCII text is written as its UTF-8 bytes.
  EXPECT_EQ(PartOf(table, book),
            Header(5) +
                "<si><t>first</t></si><si><t>second</t></si><si><t>First</t></si>"
                "<si><t xml:space=\"preserve\"> first</t></si>"
                "<si><t>\xE4\xB8\xAD\xE6\x96\x87 &amp; &lt;x></t></si></sst>");
}

// Progress comes once per 10000 items; the text is the same however it is cut.
TEST(SharedStrings, LargeTable) {
  TOExport book;
  std::vector<int64_t> positions;
  book.fOnProgress = [&](TExportProgressNotificationType aStage, int64_t aPosition, int64_t,
                         const std::u16string&) {
    if (aStage == epnSharedString) positions.push_back(aPosition);
  };
  TOXLSXSharedStrings_Export table;
  std::string expected = Header(20001);
  for (int i = 0; i < 20001; ++i) {
    const std::string text = "item " + std::to_string(i);
    // Add also accepts an item already wrapped in <t>...</t>. The text is pure ASCII, so each char
    // widens to one char16_t.
    std::u16string item = u"<t>";
    for (char ch : text)
      item.push_back(static_cast<char16_t>(ch));
    item += u"</t>";
    ASSERT_EQ(table.Add(item), i);
    expected += "<si><t>" + text + "</t></si>";
  }
  expected += "</sst>";
  EXPECT_EQ(PartOf(table, book), expected);
  // The recorded positions are the item counts at which progress fired: 0, 10000 and 20000 for
  // 20001 items.
  EXPECT_EQ(positions, (std::vector<int64_t>{0, 10000, 20000}));
}
