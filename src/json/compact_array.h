// TCompactArray: the elements of one parsed array held compactly, as bytes, and rebuilt on
// demand into values equal to the ones parsed.
//
// A large job's Data array holds most of the job: as a tree every value takes a counted value
// block, and every object member an entry and its name, several times the text's size. Kept
// here, an element takes about what its text takes: member names are stored once for all
// elements, texts of units below U+0100 one byte a unit, integers as variable-length numbers.
// The parser hands each element over as soon as it is complete (TPieceParser::KeepElementsOf)
// and leaves nil in its slot of the array, so the tree of one element exists at a time. A reader
// may rebuild one member alone (FindMember) or write an element's text straight from its bytes
// (WriteElementJson) instead of rebuilding the element.
//
// An element rebuilt (Element) is a new tree equal to the parsed one: the same kinds, payloads
// (a double's bits, "out of range" marks, every code unit of a text including lone
// surrogates), members and elements; an object's members walk in the same order, which the
// member names alone fix. Elements that cannot be kept as bytes (a method value, which parsing
// never makes) stay in the array itself.
//
// Threads: elements are added on one thread (the keeper). Once OpenToReaders has been called,
// one other thread may read the elements already kept while more are added: it waits for an
// element with AwaitElement and then reads it through KeptElement, NameIndexOf, MemberPlaces,
// ValueAt and FindMember, which take turns with the keeper where it grows what they read. Once
// the keeping has ended (EndKeeping, or no reader was ever let in), Element may be called from
// several threads at once, while one thread releases elements that no one reads any more
// (ReleaseBefore) in increasing order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/handle.h"
#include "json/super_array.h"
#include "json/writer.h"

namespace tabulon::json {

class TCompactArray {
 public:
  TCompactArray() = default;
  TCompactArray(const TCompactArray&) = delete;
  TCompactArray& operator=(const TCompactArray&) = delete;
  ~TCompactArray();

  // Takes `aElement`, about to be added to `aArray` at index aArray.Length(), and gives what to
  // add instead: nil once it is kept here, else the element itself. An element added at index 0,
  // or one of another array, starts the keeping again for that array.
  ISuperObject Keep(const TSuperArray& aArray, ISuperObject aElement);

  // True when `aArray` is the array whose elements are kept here, all of them.
  bool Holds(const TSuperArray& aArray) const {
    return &aArray == fArray && static_cast<size_t>(aArray.Length()) == fPlaces.size();
  }
  // Element aIndex of the array this holds (Holds(aArray)): rebuilt when kept here, else taken
  // from the array. Requires: aIndex not released.
  ISuperObject Element(const TSuperArray& aArray, int32_t aIndex) const;
  // Gives back the memory of the elements before aIndex; they are not read again.
  void ReleaseBefore(int32_t aIndex);

  // The member of element aIndex named exactly aName, rebuilt alone into aValue when found.
  // Requires: the element is kept here (not left in the array), not released.
  // False when the element is no object or has no such member.
  bool FindMember(int32_t aIndex, std::u16string_view aName, ISuperObject& aValue) const;

  // The index of the member name aName among the names of the kept elements, or -1 when no
  // element has a member of that name.
  int64_t NameIndexOf(std::u16string_view aName) const;
  // Where a member's value starts in an element's bytes, by the index of its name.
  struct TMemberPlace {
    uint32_t fName;
    const unsigned char* fValue;
  };
  // The places of the first aPlaces.size() members of element aIndex, in the element's order;
  // returns how many the element has (more than were given room: the others are not told), or
  // -1 when it is no object. Requires as for FindMember; the places are read as long as the
  // element is.
  int64_t MemberPlaces(int32_t aIndex, std::span<TMemberPlace> aPlaces) const;
  // The value whose bytes start at aPlace (a TMemberPlace's), rebuilt.
  ISuperObject ValueAt(const unsigned char* aPlace) const;
  // The value whose bytes start at aPlace read without rebuilding it, when it is an integer, a
  // currency, a double in range or a text (read into aScratch, which it is a view of); for any
  // other kind fKind is kOther, and ValueAt gives the value.
  struct TScalar {
    enum TKind : uint8_t { kOther, kInteger, kCurrency, kDouble, kText };
    TKind fKind = kOther;
    int64_t fInteger = 0;  // kInteger: the integer; kCurrency: its raw value (ten-thousandths)
    double fDouble = 0;
    std::u16string_view fText;
  };
  TScalar ScalarAt(const unsigned char* aPlace, std::u16string& aScratch) const;

  // Writes element aIndex as WriteJson(aWriter, false, false, 0) writes it once rebuilt,
  // straight from its bytes. Requires: it is kept here (not left in the array), not released.
  void WriteElementJson(int32_t aIndex, TSuperWriter& aWriter) const;
  // The element stands in the array itself (one that cannot be kept).
  bool InArray(int32_t aIndex) const {
    return fPlaces[static_cast<size_t>(aIndex)].fBlock == kInArray;
  }

  // Reads while the array grows. The keeper lets a reader in (OpenToReaders), before the reader
  // starts; from then on, and until the keeper ends the keeping (EndKeeping), it takes turns
  // with the reader where it grows what the reader reads. The
  // keeper must bar the reader and wait for it to stop before the keeping starts again for
  // another array (an element added at index 0).
  void OpenToReaders();
  // No element follows; a reader waiting for one is told so.
  void EndKeeping();
  // A reader waiting for an element, or waiting later, raises EReadsBarred.
  void BarReaders();
  // For the reader: true once element aIndex is kept and may be read, false when the keeping
  // has ended before it; raises EReadsBarred once the keeper has barred reads, and for an
  // element that is not kept as bytes.
  bool AwaitElement(int32_t aIndex) const;
  // Element aIndex, kept here (not left in the array), rebuilt. Requires: not released.
  ISuperObject KeptElement(int32_t aIndex) const;

  // Bytes held for the elements (their blocks), for measurements.
  size_t HeldBytes() const { return fHeldBytes; }

 private:
  // Where an element's bytes start: block and offset; kInArray for one left in the array.
  struct TPlace {
    uint32_t fBlock;
    uint32_t fOffset;
  };
  static constexpr uint32_t kInArray = UINT32_MAX;

  // What a reader may know of the keeping: the number of elements kept (the low 32 bits) and
  // the two flags; changed by the keeper alone, so that a waiting reader wakes on any news.
  static constexpr uint64_t kKeepingEnded = uint64_t{1} << 32;
  static constexpr uint64_t kReadsBarred = uint64_t{1} << 33;
  // Elements kept between two wake-ups of a waiting reader.
  static constexpr uint32_t kElementsPerWakeUp = 64;
  // Held while the keeper grows what a reader reads (places, blocks, names), and by the reader
  // while it reads them, once a reader is let in and until the keeping ends.
  std::unique_lock<std::mutex> GrowthTurn() const;
  void Publish(uint64_t aNews);

  // The kind byte that starts every value's bytes.
  enum TKind : unsigned char {
    kNil,         // no value
    kNull,        // stNull
    kFalse,       // stBoolean
    kTrue,        // stBoolean
    kInt,         // stInt: the value zig-zag coded, 7 bits a byte
    kDouble,      // stDouble: its 8 bytes
    kOutOfRange,  // stDouble marked out of range: its 8 bytes
    kCurrency,    // stCurrency: its raw value zig-zag coded
    kNarrowText,  // stString of units below U+0100: length, one byte a unit
    kWideText,    // stString: length, two bytes a unit
    kArray,       // stArray: length, the elements
    kObject,      // stObject: member count, each member's name index and value
  };
  static uint64_t ReadNumber(const unsigned char*& aAt);
  static int64_t ReadInteger(const unsigned char*& aAt);
  static double ReadDouble(const unsigned char*& aAt);
  // The text's units into aOut, past them in aAt (aKind: kNarrowText or kWideText).
  static void ReadText(TKind aKind, const unsigned char*& aAt, std::u16string& aOut);
  const unsigned char* Bytes(int32_t aIndex) const;
  // Moves aAt past one value's bytes.
  static void Skip(const unsigned char*& aAt);
  // An element's text being written (write_json.cpp).
  class TJsonStaging;
  void WriteJson(const unsigned char*& aAt, TJsonStaging& aOut) const;
  // "name": with the name escaped, when the name is ASCII; else empty.
  static std::string MemberStartJson(std::u16string_view aName);

  // Gives a block's mapping back.
  struct TUnmap {
    size_t fSize;
    void operator()(unsigned char* aBytes) const;
  };
  // An element's bytes, in a block with those of the elements before and after it.
  struct TBlock {
    std::unique_ptr<unsigned char, TUnmap> fBytes;
    uint32_t fFirst;  // the first element whose bytes start here
    uint32_t fSize;
  };

  void Reset();
  // Appends the bytes of a value; false for a value that cannot be kept (aOut then holds a part).
  bool Freeze(const ISuperObject& aValue, std::string& aOut);
  uint32_t NameIndex(std::u16string_view aName);
  uint32_t LookUpName(std::u16string_view aName);
  ISuperObject Thaw(const unsigned char*& aAt, std::u16string& aScratch) const;
  void Append(std::string_view aBytes);

  const TSuperArray* fArray = nullptr;
  std::vector<TPlace> fPlaces;
  std::vector<TBlock> fBlocks;
  uint32_t fBlockUsed = 0;  // bytes used of the last block
  size_t fHeldBytes = 0;
  uint32_t fReleasedBlocks = 0;  // blocks before this one are given back
  struct TNameHash {
    // The name the standard containers look for to find by a view without a copy.
    using is_transparent = void;  // NOLINT(readability-identifier-naming)
    size_t operator()(std::u16string_view aName) const {
      return std::hash<std::u16string_view>()(aName);
    }
  };
  std::unordered_map<std::u16string, uint32_t, TNameHash, std::equal_to<>> fNameIndexes;
  std::vector<const std::u16string*> fNames;  // by index, the keys of fNameIndexes
  uint32_t fNextName = 0;                     // the index NameIndex tries first
  // By index, what starts a member of that name in an object's text ("name":) when the name is
  // ASCII; else empty.
  std::vector<std::string> fNameJson;
  std::string fScratch;                // one element's bytes while it is frozen
  std::atomic<bool> fReaderIn{false};  // between OpenToReaders and EndKeeping
  std::atomic<uint64_t> fKept{0};      // see kKeepingEnded
  mutable std::atomic<bool> fReaderWaiting{false};
  mutable std::mutex fGrowth;
};

// A reader of a growing TCompactArray is barred (TCompactArray::BarReaders).
class EReadsBarred : public std::runtime_error {
 public:
  EReadsBarred() : std::runtime_error("the kept elements are no longer read") {}
};

// Writes what aArray's value would write with WriteJsonInSteps, its elements as `aKept` holds
// them (aKept.Holds(aArray)).
int WriteJsonInSteps(TSuperWriter& aWriter, const TCompactArray& aKept, const TSuperArray& aArray,
                     const std::function<void(int32_t aWritten)>& aWritten);

}  // namespace tabulon::json
