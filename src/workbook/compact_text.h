// TCompactText: cells keep their texts this way because a big sheet holds millions of them.
#pragma once

#include <cstddef>
#include <string_view>

namespace tabulon::workbook {

// An immutable UTF-16 text in one counted block (its reference count and length in front) from
// the block pool, or the heap when long; 8 bytes in the owner. Texts repeat a lot in a sheet
// (a region, a product, a number format on every row), so a short text equal to one assigned
// recently on the same thread shares that text's block instead of taking one of its own.
// Move-only, like the single owner it stands for; blocks may be released on any thread.
class TCompactText {
 public:
  TCompactText() = default;
  explicit TCompactText(std::u16string_view aText) { Assign(aText); }
  ~TCompactText() { Release(); }
  TCompactText(TCompactText&& aOther) noexcept : fBlock(aOther.fBlock) { aOther.fBlock = nullptr; }
  TCompactText& operator=(TCompactText&& aOther) noexcept;
  TCompactText(const TCompactText&) = delete;
  TCompactText& operator=(const TCompactText&) = delete;

  void Assign(std::u16string_view aText);
  std::u16string_view View() const;
  bool Empty() const { return fBlock == nullptr; }
  bool empty() const { return fBlock == nullptr; }
  TCompactText& operator=(std::u16string_view aText) {
    Assign(aText);
    return *this;
  }
  operator std::u16string_view() const { return View(); }

  // True when both hold the same block (for the tests of the sharing, and for caches of what
  // was done with a text, which hold it with Share so that its block is not reused meanwhile).
  bool SharesBlockWith(const TCompactText& aOther) const {
    return fBlock != nullptr && fBlock == aOther.fBlock;
  }
  // Holds aOther's block too (another reference), dropping its own.
  void Share(const TCompactText& aOther);
  // A number that tells texts held in different blocks apart (the block's address).
  std::size_t BlockKey() const { return reinterpret_cast<std::size_t>(fBlock); }

  struct TBlock;

 private:
  void Release();

  TBlock* fBlock = nullptr;
};

}  // namespace tabulon::workbook
