/*
 * Checks a ZIP archive held in memory and the XML parts inside it, each check returning the first
 * fault as text and an empty string when it passes. ReadZipArchive finds the end record, walks the
 * central directory, and matches every entry against its local header and optional data
 * descriptor. It then inflates deflated data with zlib and compares the CRC-32, filling a
 * name-to-content map. CheckXml first checks strict UTF-8 of XML characters. It then walks the
 * markup with a stack of open element names, requiring one root, matching end tags, quoted unique
 * attributes and known references.
 */
#include "fuzz/package_check.h"

#include <zlib.h>

#include <cstdint>
#include <set>
#include <vector>

namespace tabulon::testing {
namespace {

// Reads two bytes as little-endian with no bounds check, so callers must first make sure aT + 1 is
// inside s. For example, bytes 0x50 0x4B give 0x4B50.
uint32_t Le16(std::string_view s, size_t aT) {
  return static_cast<uint8_t>(s[aT]) | static_cast<uint32_t>(static_cast<uint8_t>(s[aT + 1])) << 8;
}

// Joins two little-endian halves; bytes 50 4B 05 06 give 0x06054B50, kEndSignature.
uint32_t Le32(std::string_view s, size_t aT) {
  return Le16(s, aT) | Le16(s, aT + 2) << 16;
}

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kDescriptorSignature = 0x08074b50;
// Fixed sizes of the ZIP records before their variable name, extra and comment fields.
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;

// Inflates raw deflate data (negative window bits: no zlib header, as ZIP stores it) into aOut,
// sized beforehand to the recorded size.
std::string Inflate(std::string_view aPacked, size_t aExpected, std::string& aOut) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return "inflateInit2 failed";
  aOut.assign(aExpected, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aPacked.data()));
  z.avail_in = static_cast<uInt>(aPacked.size());
  z.next_out = reinterpret_cast<Bytef*>(aOut.data());
  z.avail_out = static_cast<uInt>(aOut.size());
  // With Z_FINISH and an output of exactly aExpected bytes, a stream that needs more room stops
  // with Z_OK or Z_BUF_ERROR instead of Z_STREAM_END.
  int rc = inflate(&z, Z_FINISH);
  // One spare byte tells "exactly the recorded size" from "more than recorded".
  char spare = 0;
  // A second call with one spare output byte lets a stream that is exactly the recorded size reach
  // its end, while a longer one writes into spare and raises total_out past aExpected.
  if (rc == Z_OK || rc == Z_BUF_ERROR) {
    z.next_out = reinterpret_cast<Bytef*>(&spare);
    z.avail_out = 1;
    rc = inflate(&z, Z_FINISH);
  }
  const size_t produced = z.total_out;
  const size_t consumed = z.total_in;
  inflateEnd(&z);
  // The stream's end is checked before the sizes. For example, a recorded size of 10 with an
  // 11-byte stream ends in the spare byte and fails on the produced size.
  if (rc != Z_STREAM_END)
    return "deflate stream does not end properly (zlib " + std::to_string(rc) + ")";
  if (produced != aExpected) return "inflated size differs from the recorded size";
  // Fewer bytes consumed than stored means compressed bytes trail after the stream's end.
  if (consumed != aPacked.size()) return "deflate stream ends before its compressed size";
  return {};
}

}  // namespace

std::string ReadZipArchive(std::string_view aZip, std::map<std::string, std::string>& aEntries) {
  // Cleared first, so after a fault the map holds only the entries read before it.
  aEntries.clear();
  if (aZip.size() < kEndSize) return "archive shorter than its end record";
  size_t end = std::string_view::npos;
  // Scans backwards from the last place a 22-byte end record fits, at most 0xFFFF comment bytes
  // back. A candidate counts only when its comment length (offset 20) makes it end exactly at the
  // archive's end. For example, a 100-byte archive without comment is matched at 78.
  for (size_t at = aZip.size() - kEndSize + 1; at-- > 0 && aZip.size() - at <= kEndSize + 0xFFFF;) {
    if (Le32(aZip, at) == kEndSignature && at + kEndSize + Le16(aZip, at + 20) == aZip.size()) {
      end = at;
      break;
    }
  }
  if (end == std::string_view::npos) return "no end of central directory record";
  const uint32_t count = Le16(aZip, end + 10);
  const uint32_t cd_size = Le32(aZip, end + 12);
  const uint32_t cd_offset = Le32(aZip, end + 16);
  // Offsets 4 and 6 are disk numbers and 8 the entries on this disk; all must describe a
  // single-disk archive.
  if (Le16(aZip, end + 4) != 0 || Le16(aZip, end + 6) != 0 || Le16(aZip, end + 8) != count)
    return "end record describes more than one disk";
  // The sum is widened to 64 bits so two large 32-bit fields cannot wrap around to match end.
  if (static_cast<uint64_t>(cd_offset) + cd_size != end)
    return "central directory does not end at the end record";

  size_t at = cd_offset;
  // Holds where the previous entry ended, starting at 0, so the entries must be contiguous from
  // the start of the archive.
  size_t data_end = 0;  // entries lie in order, one after another, before the directory
  for (uint32_t i = 0; i < count; ++i) {
    if (at + kCentralSize > end || Le32(aZip, at) != kCentralSignature)
      return "central header " + std::to_string(i) + " missing";
    const uint32_t flags = Le16(aZip, at + 8);
    const uint32_t method = Le16(aZip, at + 10);
    const uint32_t crc = Le32(aZip, at + 16);
    const uint32_t packed_size = Le32(aZip, at + 20);
    const uint32_t size = Le32(aZip, at + 24);
    const size_t name_size = Le16(aZip, at + 28);
    const size_t extra_size = Le16(aZip, at + 30);
    const size_t comment_size = Le16(aZip, at + 32);
    const uint32_t local = Le32(aZip, at + 42);
    // The whole header, with its name, extra and comment fields, must lie before the end record.
    if (at + kCentralSize + name_size + extra_size + comment_size > end)
      return "central header " + std::to_string(i) + " runs past the directory";
    const std::string name(aZip.substr(at + kCentralSize, name_size));
    at += kCentralSize + name_size + extra_size + comment_size;
    // Names are compared byte for byte; an empty name or a second entry with the same name is a
    // fault.
    if (name.empty() || aEntries.count(name)) return "empty or repeated entry name '" + name + "'";
    if (flags & 1) return name + ": encrypted";
    if (method != 0 && method != 8) return name + ": unknown method";

    // The local header must start exactly where the previous entry (or its descriptor) ended.
    if (local != data_end || local + kLocalSize > cd_offset || Le32(aZip, local) != kLocalSignature)
      return name + ": local header not where the directory says";
    const size_t local_name_size = Le16(aZip, local + 26);
    const size_t local_extra_size = Le16(aZip, local + 28);
    const size_t data = local + kLocalSize + local_name_size + local_extra_size;
    if (data > cd_offset || aZip.substr(local + kLocalSize, local_name_size) != name)
      return name + ": local header names another entry";
    if (Le16(aZip, local + 6) != flags || Le16(aZip, local + 8) != method)
      return name + ": local header flags or method differ";
    // With flag bit 3 the CRC and sizes follow the data in a descriptor, so the local header's
    // fields are not compared.
    if (!(flags & 8) && (Le32(aZip, local + 14) != crc || Le32(aZip, local + 18) != packed_size ||
                         Le32(aZip, local + 22) != size))
      return name + ": local header sizes or CRC differ";
    if (data + packed_size > cd_offset) return name + ": data runs into the directory";
    data_end = data + packed_size;
    if (flags & 8) {
      size_t d = data_end;
      // The descriptor's signature is optional; the 12 bytes after it hold CRC, compressed size
      // and size.
      if (d + 4 <= cd_offset && Le32(aZip, d) == kDescriptorSignature) d += 4;
      if (d + 12 > cd_offset || Le32(aZip, d) != crc || Le32(aZip, d + 4) != packed_size ||
          Le32(aZip, d + 8) != size)
        return name + ": data descriptor differs";
      data_end = d + 12;
    }

    std::string content;
    const std::string_view packed = aZip.substr(data, packed_size);
    // Method 0 stores bytes as they are; method 8 is deflate, the only other method let through
    // above.
    if (method == 0) {
      if (packed_size != size) return name + ": stored sizes differ";
      content.assign(packed);
    } else if (std::string fault = Inflate(packed, size, content); !fault.empty()) {
      return name + ": " + fault;
    }
    // CRC-32 of the inflated or stored content, started from 0, must equal the directory's value.
    const uLong actual =
        crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
    if (actual != crc) return name + ": CRC-32 differs";
    aEntries.emplace(name, std::move(content));
  }
  // After every header the cursor must land exactly on the end record, and the last entry must end
  // exactly where the directory begins.
  if (at != end) return "central directory size differs from its headers";
  if (data_end != cd_offset) return "bytes between the last entry and the directory";
  return {};
}

namespace {

// The characters XML 1.0 allows: tab, newline, carriage return and the listed ranges, excluding
// surrogates and U+FFFE/U+FFFF.
bool XmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Every byte from 0x80 up is accepted, so any non-ASCII character passes as a name character in
// its UTF-8 bytes.
bool NameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || u >= 0x80;
}

bool NameChar(char c) {
  return NameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool Space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Strict UTF-8 of XML characters.
std::string CheckCharacters(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    size_t n = 0;
    uint32_t c = 0, min = 0;
    // The lead byte gives the length and the smallest value that length may encode. For example,
    // E2 82 AC gives n = 3 and c = 0x20AC, which is not below 0x800.
    if (b < 0x80) {
      n = 1, c = b;
    } else if ((b & 0xE0) == 0xC0) {
      n = 2, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4, c = b & 0x07, min = 0x10000;
    } else {
      return "invalid UTF-8 lead byte at " + std::to_string(i);
    }
    if (i + n > s.size()) return "truncated UTF-8 sequence at " + std::to_string(i);
    for (size_t k = 1; k < n; ++k) {
      const auto t = static_cast<uint8_t>(s[i + k]);
      if ((t & 0xC0) != 0x80) return "invalid UTF-8 continuation at " + std::to_string(i);
      c = c << 6 | (t & 0x3F);
    }
    if (n > 1 && c < min) return "overlong UTF-8 at " + std::to_string(i);
    if (c >= 0xD800 && c <= 0xDFFF) return "surrogate in UTF-8 at " + std::to_string(i);
    if (!XmlChar(c) && !(i == 0 && c == 0xFEFF))
      return "character XML forbids (U+" + std::to_string(c) + ") at " + std::to_string(i);
    i += n;
  }
  return {};
}

// A reference after '&' up to and including ';'.
std::string CheckReference(std::string_view s, size_t& i) {
  // i is at '&'; the reference runs to the next ';' anywhere after it. i moves past that ';'
  // before the reference is judged.
  const size_t semi = s.find(';', i);
  if (semi == std::string_view::npos) return "unterminated reference at " + std::to_string(i);
  const std::string_view ref = s.substr(i + 1, semi - i - 1);
  i = semi + 1;
  if (ref == "amp" || ref == "lt" || ref == "gt" || ref == "quot" || ref == "apos") return {};
  // Only the five predefined entities or a numeric reference are accepted; the hex form needs a
  // lowercase 'x'. For example, "&#x41;" gives 0x41.
  if (ref.size() < 2 || ref[0] != '#') return "unknown entity '" + std::string(ref) + "'";
  const bool hex = ref[1] == 'x';
  const std::string_view digits = ref.substr(hex ? 2 : 1);
  // At most 8 digits, so c stays within 32 bits for both decimal and hex.
  if (digits.empty() || digits.size() > 8) return "bad character reference";
  uint32_t c = 0;
  for (const char d : digits) {
    int v = -1;
    if (d >= '0' && d <= '9') v = d - '0';
    if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
    if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
    if (v < 0) return "bad character reference";
    c = c * (hex ? 16 : 10) + static_cast<uint32_t>(v);
  }
  if (!XmlChar(c)) return "reference to a character XML forbids";
  return {};
}

std::string ReadName(std::string_view s, size_t& i, std::string& aName) {
  if (i >= s.size() || !NameStart(s[i])) return "name expected at " + std::to_string(i);
  const size_t start = i;
  while (i < s.size() && NameChar(s[i]))
    ++i;
  aName.assign(s.substr(start, i - start));
  return {};
}

void SkipSpace(std::string_view s, size_t& i) {
  while (i < s.size() && Space(s[i]))
    ++i;
}

// Skips a construct that ends with `close`, failing when it does not.
std::string SkipPast(std::string_view s, size_t& i, std::string_view aClose) {
  const size_t found = s.find(aClose, i);
  if (found == std::string_view::npos) return "unterminated construct at " + std::to_string(i);
  i = found + aClose.size();
  return {};
}

// A start or empty-element tag from its '<'.
std::string ReadStartTag(std::string_view s, size_t& i, std::string& aName, bool& aEmpty) {
  // Skips the '<'; the tag's name must follow at once, with no space.
  ++i;
  if (std::string fault = ReadName(s, i, aName); !fault.empty()) return fault;
  std::set<std::string> attributes;
  for (;;) {
    // Records the position so an attribute not preceded by whitespace, as in <a b="1"c="2">, is
    // refused.
    const size_t before = i;
    SkipSpace(s, i);
    if (i >= s.size()) return "unterminated tag <" + aName;
    if (s[i] == '>' || (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '>')) {
      aEmpty = s[i] == '/';
      i += aEmpty ? 2 : 1;
      return {};
    }
    if (i == before) return "no space before attribute in <" + aName;
    std::string attribute;
    if (std::string fault = ReadName(s, i, attribute); !fault.empty()) return fault;
    if (!attributes.insert(attribute).second) return "repeated attribute " + attribute;
    SkipSpace(s, i);
    if (i >= s.size() || s[i] != '=') return "attribute without value: " + attribute;
    ++i;
    SkipSpace(s, i);
    if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) return "unquoted attribute " + attribute;
    const char quote = s[i++];
    // Inside a quoted value '<' is refused and every '&' must start a valid reference.
    while (i < s.size() && s[i] != quote) {
      if (s[i] == '<') return "'<' in attribute " + attribute;
      if (s[i] == '&') {
        if (std::string fault = CheckReference(s, i); !fault.empty()) return fault;
      } else {
        ++i;
      }
    }
    if (i >= s.size()) return "unterminated attribute " + attribute;
    ++i;
  }
}

}  // namespace

std::string CheckXml(std::string_view s) {
  if (std::string fault = CheckCharacters(s); !fault.empty()) return fault;
  // After the character check, a UTF-8 byte order mark is skipped and an XML declaration is
  // accepted only at the very start.
  size_t i = s.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  if (s.substr(i, 5) == "<?xml") {
    if (std::string fault = SkipPast(s, i, "?>"); !fault.empty()) return fault;
  }
  std::vector<std::string> open;
  bool root_seen = false;
  while (i < s.size()) {
    if (s[i] != '<') {
      // Before and after the root only whitespace may appear; inside it, text is checked for
      // references and "]]>".
      if (open.empty()) {
        if (!Space(s[i])) return "text outside the root element at " + std::to_string(i);
        ++i;
      } else if (s[i] == '&') {
        if (std::string fault = CheckReference(s, i); !fault.empty()) return fault;
      } else if (s.substr(i, 3) == "]]>") {
        return "']]>' in text at " + std::to_string(i);
      } else {
        ++i;
      }
      continue;
    }
    std::string fault;
    if (s.substr(i, 4) == "<!--") {
      const size_t start = i + 4;
      fault = SkipPast(s, i, "-->");
      // i is just past "-->", so i - 3 marks its start; a body such as " a--b " is refused.
      if (fault.empty() && s.substr(start, i - 3 - start).find("--") != std::string_view::npos)
        fault = "'--' inside a comment";
    } else if (s.substr(i, 2) == "<?") {
      fault = SkipPast(s, i, "?>");
    } else if (s.substr(i, 9) == "<![CDATA[") {
      if (open.empty()) return "CDATA outside the root element";
      // CDATA is allowed only inside an element, and its content is not checked beyond finding
      // "]]>".
      fault = SkipPast(s, i, "]]>");
    } else if (s.substr(i, 2) == "<!") {
      return "declaration inside the document at " + std::to_string(i);
    } else if (s.substr(i, 2) == "</") {
      i += 2;
      std::string name;
      fault = ReadName(s, i, name);
      if (fault.empty()) {
        SkipSpace(s, i);
        if (i >= s.size() || s[i] != '>') return "unterminated end tag </" + name;
        ++i;
        if (open.empty() || open.back() != name) return "end tag </" + name + "> does not match";
        open.pop_back();
      }
    } else {
      // A start tag met with no open elements after a root was seen is a second root.
      if (open.empty() && root_seen) return "second root element at " + std::to_string(i);
      std::string name;
      bool empty = false;
      fault = ReadStartTag(s, i, name, empty);
      root_seen = true;
      // Empty-element tags close at once and are not pushed onto the stack of open names.
      if (fault.empty() && !empty) open.push_back(name);
    }
    if (!fault.empty()) return fault;
  }
  // Both an input with no element and an element left open at the end fail.
  if (!root_seen) return "no root element";
  if (!open.empty()) return "element <" + open.back() + "> not closed";
  return {};
}

}  // namespace tabulon::testing
