// The enumerations and small types shared by the JSON value model, its parser and its writer.
#pragma once

#include <cstdint>

namespace tabulon::json {

class TSuperObject;
class ISuperObject;
class TSuperArray;
class TSuperTableString;
class TSuperWriter;

// The kind of a JSON value; the ordinals are part of the format's contract.
enum TSuperType : uint8_t {
  stNull,
  stBoolean,
  stDouble,
  stCurrency,
  stInt,
  stObject,
  stArray,
  stString,
  stMethod
};

// A fixed-point number with four decimal places, kept as its value times 10000.
struct TCurrency {
  int64_t raw = 0;
  friend bool operator==(TCurrency a, TCurrency b) { return a.raw == b.raw; }
};

// A callable stored in an stMethod value: receives the value it was found on and a parameter
// value, and returns a result value.
using TSuperMethod = ISuperObject (*)(const ISuperObject& aSelf, const ISuperObject& aParams);

// Options of a path evaluation (a set of TSuperFindOption bits).
enum TSuperFindOption : uint8_t {
  foCreatePath = 1,
  foPutValue = 2,
  foDelete = 4,
  foCallMethod = 8
};
using TSuperFindOptions = uint8_t;

enum TSuperCompareResult : uint8_t { cpLess, cpEqu, cpGreat, cpError };

enum TSuperAvlSearchType : uint8_t { stEQual = 1, stLess = 2, stGreater = 4 };
using TSuperAvlSearchTypes = uint8_t;

enum TSuperValidateError : uint8_t {
  veRuleMalformated,
  veFieldIsRequired,
  veInvalidDataType,
  veFieldNotFound,
  veUnexpectedField,
  veDuplicateEntry,
  veValueNotInEnum,
  veInvalidLength,
  veInvalidRange
};

}  // namespace tabulon::json
