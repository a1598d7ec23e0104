// TCompactText: cells keep their texts this way because a big sheet holds millions of them.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace tabulon::workbook {

// An immutable UTF-16 text in one block (its length in front) from the block pool, or the heap
// when long; 8 bytes in the owner.
class TCompactText {
 public:
  TCompactText() = default;
  explicit TCompactText(std::u16string_view aText) { Assign(aText); }
  void Assign(std::u16string_view aText);
  std::u16string_view View() const;
  bool Empty() const { return !fBlock; }
  bool empty() const { return !fBlock; }
  TCompactText& operator=(std::u16string_view aText) {
    Assign(aText);
    return *this;
  }
  operator std::u16string_view() const { return View(); }

 private:
  struct TBlockFree {
    void operator()(char16_t* aBlock) const;
  };
  // The block's bytes for a text of aLength code units.
  static std::size_t BlockBytes(std::size_t aLength) { return (aLength + 2) * sizeof(char16_t); }

  std::unique_ptr<char16_t[], TBlockFree> fBlock;  // two code units of length, then the text
};

}  // namespace tabulon::workbook
