// Turns a standard JSON document (RFC 8259: strict syntax, every escape) into the job text the
// converter reads as the same values.
//
// The converter doubles every backslash of the stored text before parsing it, so escapes
// cannot pass through: the job text writes every string's characters as they are, between
// double quotes, or between single quotes when the string holds a double quote. Member order,
// numbers and literals stay as written; white space between tokens is dropped.
//
// Refused, with EStandardJsonError naming the place (`Data[3].note`, indexes from 0):
// - text that is not standard JSON (the line and column of the fault), or not valid UTF-8;
// - a document that is not an object (a job is one);
// - a string or member name holding both quote characters, the character U+0000 (it ends the
//   converter's reading) or a lone surrogate (no UTF-8 form);
// - values nested deeper than the converter's 32 levels;
// - a number too large for a double (1e999), which the converter would read as the largest one.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace tabulon::app {

// The document cannot be stored as a job; what() is one English line saying why and where.
class EStandardJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Turns the UTF-8 standard JSON document of `aSize` bytes at `aDocument` (a leading byte-order
// mark is skipped) into its job text, in place: the job text, in UTF-8, is never longer than the
// document and takes its first bytes; gives its length. After a refusal the bytes are undefined.
size_t ConvertStandardJsonToJobText(char* aDocument, size_t aSize);

// The job text, in UTF-8, for a UTF-8 standard JSON document.
std::string StandardJsonToJobText(std::string aUtf8Document);

}  // namespace tabulon::app
