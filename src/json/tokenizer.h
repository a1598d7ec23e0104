// The JSON parser: one character-driven state machine with an explicit stack of 32 levels
// (no recursion). As a parser it turns text into values; given a root value it evaluates a
// path instead (GetO, PutO, ForcePath and Delete are built on that).
//
// The grammar is lenient: besides standard JSON it accepts comments, single-quoted strings,
// unquoted member names, unquoted text values, trailing commas and "\x" escapes. Strict mode
// refuses unquoted text values and unquoted member names that start below U+0100.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "json/handle.h"
#include "json/types.h"
#include "json/writer.h"

namespace tabulon::platform {
class TStream;
}

namespace tabulon::json {

class TCompactArray;

enum TSuperTokenerState : uint8_t {
  tsEatws,
  tsStart,
  tsFinish,
  tsNull,
  tsCommentStart,
  tsComment,
  tsCommentEol,
  tsCommentEnd,
  tsString,
  tsStringEscape,
  tsIdentifier,
  tsEscapeUnicode,
  tsEscapeHexadecimal,
  tsBoolean,
  tsNumber,
  tsArray,
  tsArrayAdd,
  tsArraySep,
  tsObjectFieldStart,
  tsObjectField,
  tsObjectUnquotedField,
  tsObjectFieldEnd,
  tsObjectValue,
  tsObjectValueAdd,
  tsObjectSep,
  tsEvalProperty,
  tsEvalArray,
  tsEvalMethod,
  tsParamValue,
  tsParamPut,
  tsMethodValue,
  tsMethodPut
};

enum TSuperTokenizerError : uint8_t {
  teSuccess,
  teContinue,
  teDepth,
  teParseEof,
  teParseUnexpected,
  teParseNull,
  teParseBoolean,
  teParseNumber,
  teParseArray,
  teParseObjectKeyName,
  teParseObjectKeySep,
  teParseObjectValueSep,
  teParseString,
  teParseComment,
  teEvalObject,
  teEvalArray,
  teEvalMethod,
  teEvalInt
};

// One level of the parser's stack.
struct TSuperTokenerSrec {
  TSuperTokenerState state = tsEatws;
  TSuperTokenerState saved_state = tsStart;
  ISuperObject obj;      // path mode: the index read between '[' and ']', or a parameter list
  ISuperObject current;  // the container being built on this level, or the value just read
  std::u16string field_name;
  ISuperObject parent;   // path mode: the container the current name is looked up in
  ISuperObject gparent;  // path mode: the previous parent
};

// The parser's state; kept between ParseEx calls so that a text can be fed in pieces.
// Owned by one parse on one thread.
class TSuperTokenizer {
 public:
  static constexpr int kMaxDepth = 32;

  TSuperTokenizer() { Reset(); }
  void Reset();
  void ResetLevel(int aDepth);

  TSuperWriterString pb;  // token buffer
  int32_t depth = 0;
  int32_t is_double = 0;
  int32_t floatcount = -1;
  int32_t st_pos = 0;
  int32_t char_offset = 0;
  TSuperTokenizerError err = teSuccess;
  uint16_t ucs_char = 0;
  char16_t quote_char = 0;
  TSuperTokenerSrec stack[kMaxDepth];
  int32_t line = 1;
  int32_t col = 0;
  // Where the elements of the root object's member `keep_member` go, when it is an array (see
  // TPieceParser::KeepElementsOf); nullptr for none.
  TCompactArray* keep_into = nullptr;
  std::u16string keep_member;
  // Called with the root object and the array before the first element of such an array is kept.
  std::function<void(const ISuperObject& aRoot, const ISuperObject& aArray)> keep_start;
};

// Feeds `aLen` characters of `aStr` (or, with len -1, the characters up to and including the
// terminating U+0000) to the tokenizer. Returns the value read (nil on error or when the text
// is incomplete, with tok.err telling which).
ISuperObject ParseEx(TSuperTokenizer& aTok, const char16_t* aStr, int32_t aLen, bool aStrict,
                     const ISuperObject& aSelf = nullptr, TSuperFindOptions aOptions = 0,
                     const ISuperObject& aPut = nullptr, TSuperType aDt = stNull);

// A text fed to the machine in pieces of any size, with the outcome of parsing it whole:
// Feed each piece while Feed returns true, then Finish. Feed returns false once the machine has
// stopped (at the character after the first complete value that does not continue it, at a
// U+0000, or on an error); the rest of the text is then not needed. Path mode as in
// ParseString; the handles given are kept for the parse.
class TPieceParser {
 public:
  explicit TPieceParser(bool aStrict = false, bool aPartial = true,
                        const ISuperObject& aSelf = nullptr, TSuperFindOptions aOptions = 0,
                        const ISuperObject& aPut = nullptr, TSuperType aDt = stNull);
  TPieceParser(const TPieceParser&) = delete;
  TPieceParser& operator=(const TPieceParser&) = delete;

  // Hands each element of the array that the root object's member `aMember` holds to `aInto`
  // as soon as it is complete; the array keeps nil in its place (TCompactArray::Keep). Not in
  // path mode. Call before the first Feed; `aInto` must outlive the parse. `aOnStart`, when
  // given, is called before the first element of such an array is handed over, with the root
  // object as it stands then (its members before this one; a later member of the same name
  // replaces an earlier one once its value is complete) and the array, which the root gets once
  // it is complete.
  void KeepElementsOf(
      std::u16string_view aMember, TCompactArray& aInto,
      std::function<void(const ISuperObject& aRoot, const ISuperObject& aArray)> aOnStart = {});

  bool Feed(std::u16string_view aPiece);
  // Ends the text (unless the machine has stopped) and gives the value, nil when the text is
  // malformed or, without partial, when anything but the end follows the value.
  ISuperObject Finish();
  // The outcome of the machine so far (teContinue while it wants more text).
  TSuperTokenizerError Error() const { return fTok.err; }
  // Where the machine stopped, once it has: the offset (from 0, over all the pieces fed) of the
  // character it did not take or of the U+0000 that ended it, or the text's length when the
  // text ran out; -1 before.
  int64_t StopOffset() const { return fStopOffset; }
  // The machine stopped at a U+0000 of the text.
  bool StoppedAtNul() const { return fStoppedAtNul; }
  // The text ran out inside a string.
  bool EndedInString() const { return fEndedInString; }

 private:
  TSuperTokenizer fTok;
  bool fStrict;
  bool fPartial;
  ISuperObject fSelf;
  TSuperFindOptions fOptions;
  ISuperObject fPut;
  TSuperType fDt;
  ISuperObject fResult;
  bool fStopped = false;
  bool fFollowed = false;  // stopped at a character other than the end
  int64_t fFed = 0;        // characters of the pieces fed so far
  int64_t fStopOffset = -1;
  bool fStoppedAtNul = false;
  bool fEndedInString = false;
};

// Parses (or, with `aSelf` set, evaluates a path over) the whole text. nil on error, and when
// `aPartial` is false also when anything but the end follows the value.
ISuperObject ParseString(std::u16string_view s, bool aStrict, bool aPartial = true,
                         const ISuperObject& aSelf = nullptr, TSuperFindOptions aOptions = 0,
                         const ISuperObject& aPut = nullptr, TSuperType aDt = stNull);

// Reads a stream in pieces of 1024 characters: UTF-16LE when it starts with FF FE, else one
// byte per character (bytes 0x80-0xFF become U+0080-U+00FF). ParseFile gives nil for a file
// that cannot be read.
ISuperObject ParseStream(platform::TStream& aStream, bool aStrict, bool aPartial = true,
                         const ISuperObject& aSelf = nullptr, TSuperFindOptions aOptions = 0,
                         const ISuperObject& aPut = nullptr, TSuperType aDt = stNull);
ISuperObject ParseFile(const std::string& aFileName, bool aStrict, bool aPartial = true,
                       const ISuperObject& aSelf = nullptr, TSuperFindOptions aOptions = 0,
                       const ISuperObject& aPut = nullptr, TSuperType aDt = stNull);

// The lenient parse of a whole document; whatever follows the first complete value is
// ignored (except a '/' that does not start a comment). nil when the text is malformed.
ISuperObject JsonParse(std::u16string_view aText);

}  // namespace tabulon::json
