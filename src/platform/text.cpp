/*
 * Converts text between UTF-8, in-memory UTF-16 (std::u16string), UTF-16 byte orders and other
 * charsets through iconv. The strict decoders refuse or raise on the first malformed byte. The
 * Replacing variants put U+FFFD in its place and go on. Output to a charset goes through
 * TCharsetEncoder, which feeds iconv UTF-16LE bytes in slices, holds a split surrogate pair across
 * calls, writes '?' for characters the charset lacks and must be ended with Finish. The ANSI
 * charset comes from TABULON_ANSI_CODEPAGE, else from the locale's codeset, with an ASCII locale
 * promoted to a wider charset.
 */
#include "platform/text.h"

#include "platform/utf8_sequence.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/errors.h"
#include "platform/utf8_sequence.h"

namespace tabulon::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) {
  // Continuation bytes have the form 10xxxxxx.
  return (c & 0xC0) == 0x80;
}

void AppendCodePoint(char32_t aCp, std::u16string& aOut) {
  // Code points from kFirstSupplementary up need two UTF-16 units, a high surrogate followed by a
  // low one.
  if (aCp < kFirstSupplementary) {
    aOut.push_back(static_cast<char16_t>(aCp));
  } else {
    aOut.push_back(HighSurrogateOf(aCp));
    aOut.push_back(LowSurrogateOf(aCp));
  }
}

std::string LocaleCharset() {
  const char* cs = nl_langinfo(CODESET);
  // When the locale reports no codeset, the ASCII name is used, and IsAscii recognises that name.
  return cs && *cs ? cs : "ANSI_X3.4-1968";
}

std::string EnvCharset() {
  const char* env = std::getenv("TABULON_ANSI_CODEPAGE");
  // An unset or empty variable gives "", which callers take to mean that the locale decides.
  return env && *env ? env : "";
}

bool IsAscii(const std::string& aCharset) {
  // Compared case-insensitively, like IsUtf8OrAscii and IsUtf8CharsetName.
  const std::string cs = AsciiLower(aCharset);
  return cs == "ansi_x3.4-1968" || cs == "ascii" || cs == "us-ascii";
}

bool IsUtf8OrAscii(const std::string& aCharset) {
  const std::string cs = AsciiLower(aCharset);
  return cs == "utf-8" || cs == "utf8" || IsAscii(aCharset);
}

}  // namespace

// Owns one iconv conversion descriptor.
class TIconv {
 public:
  TIconv(const std::string& aTo, const std::string& aFrom)
      : fCd(iconv_open(aTo.c_str(), aFrom.c_str())) {
    // iconv_open reports failure with (iconv_t)-1, not with a null pointer.
    if (fCd == reinterpret_cast<iconv_t>(-1)) {
      throw EEncodingError("No conversion from " + aFrom + " to " + aTo + " is available");
    }
  }
  ~TIconv() { iconv_close(fCd); }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  iconv_t get() const { return fCd; }

 private:
  iconv_t fCd;
};

bool TryUtf8ToUtf16(std::string_view aBytes, std::u16string& aOut) {
  // The output is cleared first, so a false return leaves only a partial result. Reserving one
  // unit per byte is enough, since UTF-16 never needs more units than UTF-8 has bytes.
  aOut.clear();
  aOut.reserve(aBytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(aBytes.data());
  const size_t n = aBytes.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      aOut.push_back(c);
      ++i;
      continue;
    }
    int len;
    char32_t cp;
    char32_t min;
    // The lead ranges exclude C0 and C1, which could only start overlong forms, and F5 and above,
    // which exceed U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07, min = 0x10000;
    } else {
      return false;
    }
    // A sequence cut off by the end of the input fails the whole decode.
    if (i + len > n) return false;
    for (int k = 1; k < len; ++k) {
      if (!IsContinuation(p[i + k])) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // The `min` check rejects overlong forms. For example, E0 80 80 decodes to 0, which is below
    // 0x800, so the decode returns false.
    if (cp < min || cp > 0x10FFFF || IsSurrogate(cp)) return false;
    AppendCodePoint(cp, aOut);
    i += len;
  }
  return true;
}

// Each broken sequence becomes one U+FFFD, and `aFirstInvalid` receives the byte offset of the
// first one. `used` counts the lead plus the bytes that fitted, so the byte that broke the
// sequence is read again as a new start. A lead of length 0 consumes just itself.
std::u16string Utf8ToUtf16Replacing(std::string_view aBytes, size_t* aFirstInvalid) {
  if (aFirstInvalid) *aFirstInvalid = std::string_view::npos;
  std::u16string out;
  out.reserve(aBytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(aBytes.data());
  const size_t n = aBytes.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    // The allowed range of the second byte keeps out overlong forms, surrogates and values
    // above U+10FFFF; a sequence broken anywhere ends at the byte that breaks it.
    const TUtf8Lead lead = Utf8Lead(c);
    const int len = static_cast<int>(lead.length);
    const unsigned char lo = lead.lo, hi = lead.hi;
    size_t used = 1;
    // The value for length 0 is never used, because `whole` is then false.
    char32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool whole = len > 0;
    for (int k = 1; whole && k < len; ++k) {
      const size_t at = i + static_cast<size_t>(k);
      // A position past the end counts as a byte that does not fit.
      const unsigned char b = at < n ? p[at] : 0;
      const bool fits = at < n && (k == 1 ? (b >= lo && b <= hi) : IsContinuation(b));
      if (!fits) {
        whole = false;
        break;
      }
      cp = (cp << 6) | (b & 0x3F);
      ++used;
    }
    if (whole) {
      AppendCodePoint(cp, out);
    } else {
      if (aFirstInvalid && *aFirstInvalid == std::string_view::npos) *aFirstInvalid = i;
      out.push_back(static_cast<char16_t>(kReplacement));
    }
    i += used;
  }
  return out;
}

// Strict decoding: any malformed byte raises, and no partial text is returned.
std::u16string Utf8ToUtf16(std::string_view aBytes) {
  std::u16string out;
  if (!TryUtf8ToUtf16(aBytes, out))
    throw EEncodingError(
        "No mapping for the Unicode character exists in the target multi-byte code page.");
  return out;
}

// The caller must provide 3 bytes of room per input unit. A surrogate pair writes 4 bytes for 2
// units, which stays within that bound. Returns the number of bytes written.
size_t EncodeUtf8(std::u16string_view aText, char* aDest) {
  char* out = aDest;
  const char16_t* in = aText.data();
  const size_t n = aText.size();
  size_t i = 0;
  while (i < n) {
    // Runs of ASCII, the bulk of every part, four at a time.
    while (i + 4 <= n && ((in[i] | in[i + 1] | in[i + 2] | in[i + 3]) < 0x80)) {
      out[0] = static_cast<char>(in[i]);
      out[1] = static_cast<char>(in[i + 1]);
      out[2] = static_cast<char>(in[i + 2]);
      out[3] = static_cast<char>(in[i + 3]);
      out += 4;
      i += 4;
    }
    if (i >= n) break;
    // From here one unit, or one surrogate pair, is encoded at a time until the next ASCII run.
    char32_t c = in[i++];
    if (c < 0x80) {
      *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *out++ = static_cast<char>(0xC0 | (c >> 6));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (IsSurrogate(c)) {
      if (IsHighSurrogate(c) && i < n && IsLowSurrogate(in[i])) {
        c = CombineSurrogates(c, in[i]);
        ++i;
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
      } else {
        // A lone surrogate has no UTF-8 form: U+FFFD keeps the output valid.
        *out++ = static_cast<char>(0xEF);
        *out++ = static_cast<char>(0xBF);
        *out++ = static_cast<char>(0xBD);
      }
    } else {
      *out++ = static_cast<char>(0xE0 | (c >> 12));
      *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return static_cast<size_t>(out - aDest);
}

void AppendUtf8(std::u16string_view aText, std::string& aOut) {
  const size_t start = aOut.size();
  // The buffer is sized for the worst case of 3 bytes per unit, then cut to the length actually
  // written.
  aOut.resize(start + 3 * aText.size());
  aOut.resize(start + EncodeUtf8(aText, aOut.data() + start));
}

std::string Utf16ToUtf8(std::u16string_view aText) {
  std::string out;
  out.reserve(aText.size());
  AppendUtf8(aText, out);
  return out;
}

std::u16string Utf16LeToUtf16(std::string_view aBytes) {
  // An odd trailing byte is ignored.
  std::u16string out(aBytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(aBytes[2 * i]) |
                                   (static_cast<unsigned char>(aBytes[2 * i + 1]) << 8));
  }
  return out;
}

std::u16string Utf16BeToUtf16(std::string_view aBytes) {
  std::u16string out(aBytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char16_t>((static_cast<unsigned char>(aBytes[2 * i]) << 8) |
                                   static_cast<unsigned char>(aBytes[2 * i + 1]));
  }
  return out;
}

std::string Utf16ToUtf16Le(std::u16string_view aText) {
  std::string out(aText.size() * 2, '\0');
  for (size_t i = 0; i < aText.size(); ++i) {
    // Low byte first, as little-endian order requires.
    out[2 * i] = static_cast<char>(aText[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(aText[i] >> 8);
  }
  return out;
}

std::string AnsiCharsetOfLocale(const std::string& aLocaleCharset) {
  // The C locale's ASCII would turn every other character into '?'.
  return IsAscii(aLocaleCharset) ? "UTF-8" : aLocaleCharset;
}

std::string AnsiCharset() {
  // The environment variable overrides the locale completely, even when it names ASCII.
  std::string env = EnvCharset();
  return env.empty() ? AnsiCharsetOfLocale(LocaleCharset()) : env;
}

// Unlike AnsiCharset, promotes both a UTF-8 and an ASCII locale, to GB18030; any other locale
// charset is returned as it is.
std::string IniAnsiCharset() {
  std::string env = EnvCharset();
  if (!env.empty()) return env;
  std::string locale = LocaleCharset();
  return IsUtf8OrAscii(locale) ? "GB18030" : locale;
}

namespace {
bool IsUtf8CharsetName(const std::string& aCharset) {
  const std::string name = AsciiLower(aCharset);
  return name == "utf-8" || name == "utf8";
}
}  // namespace

bool AnsiCharsetIsUtf8() {
  return IsUtf8CharsetName(AnsiCharset());
}

std::string Utf16ToAnsi(std::u16string_view aText) {
  return Utf16ToCharset(aText, AnsiCharset());
}

std::string Utf16ToCharset(std::u16string_view aText, const std::string& aCharset) {
  // UTF-8 skips iconv and uses the local encoder, which also writes U+FFFD for lone surrogates.
  if (IsUtf8CharsetName(aCharset)) return Utf16ToUtf8(aText);
  TCharsetEncoder encoder(aCharset);
  std::string out;
  encoder.Add(aText, out);
  encoder.Finish(out);
  return out;
}

namespace {

// The most code units converted in one go: the encoder's own buffers stay small.
constexpr size_t kSliceUnits = 32 * 1024;

// Code unit `aIndex` of UTF-16LE bytes.
char16_t UnitAt(const char* aBytes, size_t aIndex) {
  return static_cast<char16_t>(static_cast<unsigned char>(aBytes[2 * aIndex]) |
                               (static_cast<unsigned char>(aBytes[2 * aIndex + 1]) << 8));
}

}  // namespace

// Every conversion starts from UTF-16LE bytes, which Add builds out of the input units.
TCharsetEncoder::TCharsetEncoder(const std::string& aCharset)
    : fConv(std::make_unique<TIconv>(aCharset, "UTF-16LE")), fCharset(aCharset) {}

TCharsetEncoder::~TCharsetEncoder() = default;

// Each slice of at most kSliceUnits units is appended as UTF-16LE bytes behind whatever fIn kept
// from before, for instance a waiting high surrogate, and is then converted. Unconsumed bytes stay
// in fIn for the next Add or Finish.
void TCharsetEncoder::Add(std::u16string_view aText, std::string& aOut) {
  for (size_t done = 0; done < aText.size(); done += kSliceUnits) {
    const std::u16string_view slice = aText.substr(done, kSliceUnits);
    const size_t kept = fIn.size();
    fIn.resize(kept + 2 * slice.size());
    char* bytes = fIn.data() + kept;
    for (const char16_t unit : slice) {
      *bytes++ = static_cast<char>(unit & 0xFF);
      *bytes++ = static_cast<char>(unit >> 8);
    }
    Convert(false, aOut);
  }
}

void TCharsetEncoder::Convert(bool aLast, std::string& aOut) {
  char* inp = fIn.data();
  size_t inleft = fIn.size();
  size_t used = aOut.size();
  // Starts with room for as many output bytes as there are input bytes, plus 16. On E2BIG the room
  // grows by twice the bytes still waiting.
  aOut.resize(used + inleft + 16);
  while (inleft > 0) {
    char* outp = aOut.data() + used;
    size_t outleft = aOut.size() - used;
    const size_t before = inleft;
    const size_t r = iconv(fConv->get(), &inp, &inleft, &outp, &outleft);
    const int err = errno;
    used = aOut.size() - outleft;
    if (inleft < before) fEndsWithReset = false;
    if (r != static_cast<size_t>(-1)) continue;
    if (err == E2BIG) {
      aOut.resize(used + 2 * inleft + 16);
      continue;
    }
    // A high surrogate that ends the piece waits for its partner in the next.
    if (!aLast && inleft == 2 && IsHighSurrogate(UnitAt(inp, 0))) break;
    if (err != EILSEQ && err != EINVAL) {
      throw EEncodingError("Cannot convert a text to " + fCharset);
    }
    // A character the charset cannot hold (or a lone surrogate) becomes '?' and the conversion
    // goes on behind it; a surrogate pair is one character.
    size_t skip = 2;
    // A valid surrogate pair is skipped as one character, so it gives a single '?'. A lone unit is
    // skipped as two bytes.
    if (inleft >= 4 && IsHighSurrogate(UnitAt(inp, 0)) && IsLowSurrogate(UnitAt(inp, 1))) skip = 4;
    skip = std::min(skip, inleft);
    inp += skip;
    inleft -= skip;
    // Makes sure there is room for the '?' before writing it.
    if (used == aOut.size()) aOut.resize(used + 2 * inleft + 16);
    aOut[used++] = '?';
    fEndsWithReset = true;
  }
  aOut.resize(used);
  // Drops the consumed bytes and keeps the rest. For example, when the loop breaks on a final high
  // surrogate, its 2 bytes remain for the next piece.
  fIn.erase(0, fIn.size() - inleft);
}

void TCharsetEncoder::Finish(std::string& aOut) {
  // With aLast true, a high surrogate still waiting at the end is no longer held back and becomes
  // '?'.
  Convert(true, aOut);
  if (fEndsWithReset) {
    size_t used = aOut.size();
    aOut.resize(used + 16);
    for (;;) {
      char* outp = aOut.data() + used;
      size_t outleft = aOut.size() - used;
      // A null input asks iconv to write the sequence that returns to the initial state. The
      // output doubles on E2BIG until that sequence fits.
      const size_t r = iconv(fConv->get(), nullptr, nullptr, &outp, &outleft);
      const int err = errno;
      used = aOut.size() - outleft;
      if (r != static_cast<size_t>(-1)) break;
      if (err != E2BIG) throw EEncodingError("Cannot convert a text to " + fCharset);
      aOut.resize(aOut.size() * 2);
    }
    aOut.resize(used);
  }
  // Ready for a new text.
  iconv(fConv->get(), nullptr, nullptr, nullptr, nullptr);
  fIn.clear();
  fEndsWithReset = true;
}

// The input is copied because iconv takes a non-const char**. The output is sized once, at four
// bytes per input byte plus 16. Any failure of either call, including a full buffer, raises.
std::u16string CharsetToUtf16(std::string_view aBytes, const std::string& aCharset) {
  TIconv conv("UTF-16LE", aCharset);
  std::string in(aBytes);
  std::string out(aBytes.size() * 4 + 16, '\0');
  char* inp = in.data();
  size_t inleft = in.size();
  char* outp = out.data();
  size_t outleft = out.size();
  if (iconv(conv.get(), &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1) ||
      iconv(conv.get(), nullptr, nullptr, &outp, &outleft) == static_cast<size_t>(-1)) {
    throw EEncodingError(
        "No mapping for the Unicode character exists in the target multi-byte code page.");
  }
  out.resize(out.size() - outleft);
  return Utf16LeToUtf16(out);
}

// Converts through a 4 KiB buffer whose filled part is appended after each call. Each byte iconv
// rejects (EILSEQ) becomes one U+FFFD and is skipped by one byte. The loop ends when a flushing
// call succeeds with no input left.
std::u16string CharsetToUtf16Replacing(std::string_view aBytes, const std::string& aCharset) {
  TIconv conv("UTF-16LE", aCharset);
  std::string in(aBytes);
  std::string out;
  char* inp = in.data();
  size_t inleft = in.size();
  const std::string replacement = Utf16ToUtf16Le(std::u16string(1, char16_t(kReplacement)));
  char buffer[4096];
  for (;;) {
    char* outp = buffer;
    size_t outleft = sizeof buffer;
    // Once the input is used up, the call with null input flushes any pending shift state.
    const size_t r = inleft > 0 ? iconv(conv.get(), &inp, &inleft, &outp, &outleft)
                                : iconv(conv.get(), nullptr, nullptr, &outp, &outleft);
    const int err = errno;
    out.append(buffer, sizeof buffer - outleft);
    if (r != static_cast<size_t>(-1)) {
      if (inleft == 0) break;
      continue;
    }
    // The filled buffer has already been appended, so the loop simply runs again with an empty
    // one.
    if (err == E2BIG) continue;
    if (err == EILSEQ && inleft > 0) {
      out += replacement;
      ++inp;
      --inleft;
      continue;
    }
    // A sequence cut short by the end of the bytes (or a failure of iconv itself).
    out += replacement;
    break;
  }
  return Utf16LeToUtf16(out);
}

std::u16string AsciiLower(std::u16string_view aText) {
  std::u16string out(aText);
  for (auto& c : out) {
    // Only A–Z change; every other character, including non-ASCII letters, stays as it is.
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return out;
}

std::string AsciiLower(std::string_view aText) {
  std::string out(aText);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

bool SameTextAscii(std::u16string_view a, std::u16string_view b) {
  // Texts of different lengths never match, so the loop compares unit by unit only when the
  // lengths are equal.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace tabulon::platform
