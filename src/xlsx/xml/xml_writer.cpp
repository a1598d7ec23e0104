/*
 * Writes XML straight to a TOTextWriter: callers issue open, attribute, finish and close calls in
 * document order, and the writer handles indentation, escaping and strict-mode validation. State
 * shared across calls includes fWritten (which governs line breaks and locks the default indent
 * level), fIndentLevel, and a TOCharTable for the current encoding that is built only when first
 * needed. Under a single-byte encoding, characters the code page cannot hold are written as
 * decimal references. InitStream or InitFile must come before writing, and ReleaseDocument after
 * it.
 */
#include "xlsx/xml/xml_writer.h"

#include <string>

#include "platform/text.h"
#include "xlsx/xml/xml_errors.h"

namespace tabulon::xml {

namespace {

// ASCII characters the escaping loop must look at; everything else below 0x80 is copied in runs.
constexpr bool IsAsciiSpecial(char16_t c) {
  return c < 0x20 || c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\'';
}

// Built at compile time so the escaping loop tests each ASCII unit with one lookup.
struct TAsciiSpecialTable {
  bool special[128];
  constexpr TAsciiSpecialTable() : special() {
    for (int c = 0; c < 128; ++c)
      special[c] = IsAsciiSpecial(static_cast<char16_t>(c));
  }
};
constexpr TAsciiSpecialTable kAsciiSpecial;

// For example, code 233 gives "&#233;".
std::u16string DecimalReference(char32_t aCode) {
  return u"&#" + platform::U16(std::to_string(static_cast<uint32_t>(aCode))) + u";";
}

}  // namespace

// Forbidden: the C0 controls except tab, LF and CR, plus 0xFFFE and 0xFFFF.
bool IsForbiddenXmlChar(char16_t c) {
  return (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF;
}

// ---- TOCharTable ----

TOCharTable::TOCharTable(const TEncoding& aEncoding) : fSupported(65536, false) {
  // Single-byte encodings only: character i encodes to byte i of the whole string.
  std::u16string all(65536, u'\0');
  // Surrogates are replaced by '?', because lone surrogate units cannot be encoded. They are
  // skipped again below and stay unsupported.
  for (int c = 0; c < 65536; ++c)
    all[c] = platform::IsSurrogate(c) ? u'?' : static_cast<char16_t>(c);
  const std::string bytes = aEncoding.GetBytes(all);
  // If the byte count differs from the character count, the encoding is not single-byte, so every
  // entry stays false.
  if (bytes.size() != all.size()) return;
  char16_t decoded[256];
  for (int b = 0; b < 256; ++b) {
    const std::u16string back = aEncoding.GetString(std::string(1, static_cast<char>(b)));
    decoded[b] = back.size() == 1 ? back[0] : u'\uFFFD';
  }
  for (int c = 0; c < 65536; ++c) {
    if (platform::IsSurrogate(c)) continue;
    // A character counts as supported only if its byte decodes back to the same character. An
    // encoder that writes a fallback byte for a character it cannot hold fails this round trip.
    fSupported[c] = decoded[static_cast<unsigned char>(bytes[c])] == c;
  }
}

// ---- TXMLWriter ----

TXMLWriter::TXMLWriter() : fWriter(TOTextWriter::kDefaultCharBufferSize), fWriterSettings(*this) {
  // Defaults to UTF-8 with a BOM until the caller changes them.
  SetEncoding(TEncoding::UTF8());
  fWriter.SetWriteBOM(true);
}

TXMLWriter::TXMLWriter(platform::TStream& aStream) : TXMLWriter() {
  InitStream(aStream);
}

TXMLWriter::TXMLWriter(std::unique_ptr<platform::TStream> aStream) : TXMLWriter() {
  InitStream(std::move(aStream));
}

TXMLWriter::~TXMLWriter() = default;

// Runs on each InitStream or InitFile, so a new document starts with no leading line break and may
// set the default indent level again.
void TXMLWriter::StartDocument() {
  fWritten = false;
  fIndentLevel = fDefaultIndentLevel;
}

void TXMLWriter::InitStream(platform::TStream& aStream) {
  fWriter.InitStream(aStream);
  StartDocument();
}

void TXMLWriter::InitStream(std::unique_ptr<platform::TStream> aStream) {
  fWriter.InitStream(std::move(aStream));
  StartDocument();
}

void TXMLWriter::InitFile(const std::string& aFileName) {
  fWriter.InitFile(aFileName);
  StartDocument();
}

void TXMLWriter::ReleaseDocument() {
  fWriter.ReleaseDocument();
}

void TXMLWriter::SetEncoding(const TEncoding& aEncoding) {
  fWriter.SetEncoding(aEncoding);
  fCharTable.reset();
  // The character table is dropped so it is rebuilt for the new encoding. Numeric references
  // replace unencodable characters only under single-byte encodings.
  fUseSafeEntities = aEncoding.IsSingleByte();
}

void TXMLWriter::SetDefaultIndentLevel(int aLevel) {
  if (fWritten) throw EXmlWriterException(std::string(messages::kIndentLevelAfterWrite));
  fDefaultIndentLevel = aLevel;
  fIndentLevel = aLevel;
}

const TOCharTable& TXMLWriter::CharTable() {
  // Building it means encoding all 65536 units, so the cost is paid only when a non-ASCII
  // character is first escaped under a single-byte encoding.
  if (!fCharTable) fCharTable = std::make_unique<TOCharTable>(fWriter.Encoding());
  return *fCharTable;
}

void TXMLWriter::CheckName(std::u16string_view aName, std::string_view aMessage) const {
  if (fWriterSettings.fStrictXML && !IsValidXMLName(aName)) {
    throw EXmlWriterInvalidString(FormatXmlMessage(aMessage, aName));
  }
}

void TXMLWriter::Indent() {
  const TXMLIndentType type = fWriterSettings.fIndentType;
  if (type == TXMLIndentType::itNone) return;
  // No line break before the first output, so the document does not begin with an empty line.
  if (fWritten) Put(LineBreakString(fWriterSettings.fLineBreak));
  if (type == TXMLIndentType::itIndent) {
    for (int i = 0; i < fIndentLevel; ++i)
      Put(fWriterSettings.fIndentString);
  }
}

void TXMLWriter::RawAscii(std::string_view aAscii) {
  if (aAscii.empty()) return;
  fWritten = true;
  fWriter.WriteAscii(aAscii);
}

void TXMLWriter::XMLDeclaration(bool aEncoding, std::u16string_view aVersion,
                                std::u16string_view aStandAlone) {
  OpenXMLDeclaration();
  if (!aVersion.empty()) Attribute(u"version", aVersion);
  if (aEncoding) Attribute(u"encoding", EncodingName(Encoding().CodePage()));
  if (!aStandAlone.empty()) Attribute(u"standalone", aStandAlone);
  FinishOpenXMLDeclaration();
}

void TXMLWriter::OpenXMLDeclaration() {
  Indent();
  Put(u"<?xml");
}

void TXMLWriter::FinishOpenXMLDeclaration() {
  Put(u"?>");
}

void TXMLWriter::OpenElement(std::u16string_view aElementName, TXMLWriterElementMode aMode) {
  CheckName(aElementName, messages::kInvalidElementName);
  Indent();
  Put(u'<');
  Put(aElementName);
  switch (aMode) {
    // The level goes up before '>' is written; FinishOpenElementClose lowers it again if the
    // element turns out to be empty.
    case TXMLWriterElementMode::stOpenOnly:
      ++fIndentLevel;
      break;
    case TXMLWriterElementMode::stFinish:
      Put(u'>');
      ++fIndentLevel;
      break;
    case TXMLWriterElementMode::stFinishClose:
      // A self-closed element has no content or closing tag, so the level stays the same.
      Put(u"/>");
      break;
  }
}

void TXMLWriter::OpenElementR(std::u16string_view aElementName, TXMLWriterElement& aElement,
                              TXMLWriterElementMode aMode) {
  OpenElement(aElementName, aMode);
  aElement.fElementName = aElementName;
  aElement.fOpenElementFinished = aMode != TXMLWriterElementMode::stOpenOnly;
}

void TXMLWriter::FinishOpenElement() {
  Put(u'>');
}

void TXMLWriter::FinishOpenElement(TXMLWriterElement& aElement) {
  // The guard makes repeated calls write only one '>'.
  if (aElement.fOpenElementFinished) return;
  FinishOpenElement();
  aElement.fOpenElementFinished = true;
}

void TXMLWriter::FinishOpenElementClose() {
  --fIndentLevel;
  Put(u"/>");
}

void TXMLWriter::CloseElement(std::u16string_view aElementName, bool aIndent) {
  // The level is lowered before Indent so the closing tag lines up with its opening tag.
  --fIndentLevel;
  if (aIndent) Indent();
  Put(u"</");
  Put(aElementName);
  Put(u'>');
}

void TXMLWriter::CloseElement(const TXMLWriterElement& aElement, bool aIndent) {
  CloseElement(aElement.fElementName, aIndent);
}

void TXMLWriter::Attribute(std::u16string_view aAttrName, std::u16string_view aAttrValue) {
  CheckName(aAttrName, messages::kInvalidAttributeName);
  Put(u' ');
  Put(aAttrName);
  Put(u"=\"");
  WriteEscaped(aAttrValue, TEscapeMode::emAttribute);
  Put(u'"');
}

void TXMLWriter::Text(std::u16string_view aText, bool aIndent) {
  if (aIndent) Indent();
  WriteEscaped(aText, TEscapeMode::emText);
}

void TXMLWriter::WriteEscaped(std::u16string_view aValue, TEscapeMode aMode) {
  const TCustomXMLWriterSettings& s = fWriterSettings;
  const bool attribute = aMode == TEscapeMode::emAttribute;
  // Tab and line-break entities apply only to attribute values, and only when the setting asks for
  // them.
  const bool entities = attribute && s.fUseTabCRLFEntitiesInAttributes;
  const bool process_breaks = s.fLineBreak != TXMLLineBreak::lbDoNotProcess;
  const std::u16string_view line_break = LineBreakString(s.fLineBreak);
  const size_t n = aValue.size();
  size_t run_start = 0;
  auto flush_run = [&](size_t aEnd) {
    if (aEnd > run_start) Put(aValue.substr(run_start, aEnd - run_start));
  };
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = aValue[i];
    // ASCII characters that need no escaping, encodable non-ASCII characters and (outside
    // single-byte encodings) surrogates stay in the current run. Anything else ends the run and is
    // handled on its own.
    if (c < 0x80) {
      if (!kAsciiSpecial.special[c]) continue;
    } else if (!platform::IsSurrogate(c) && c < 0xFFFE) {
      if (!fUseSafeEntities || CharTable().IsSupported(c)) continue;
    } else if (platform::IsSurrogate(c) && !fUseSafeEntities) {
      continue;  // surrogates pass to the encoder, which keeps pairs whole
    }
    flush_run(i);
    run_start = i + 1;
    // Forbidden characters are handled before the switch: strict mode throws, otherwise they are
    // written unchanged.
    if (IsForbiddenXmlChar(c)) {
      if (s.fStrictXML)
        throw EXmlWriterInvalidString(FormatXmlMessage(messages::kInvalidText, aValue));
      Put(c);
      continue;
    }
    switch (c) {
      case u'\t':
        Put(entities ? std::u16string_view(u"&#9;") : std::u16string_view(u"\t"));
        break;
      case u'\n':
        // When line breaks are processed, "a\r\nb" gives one configured break, not two: the '\r'
        // writes it and the '\n' that follows is skipped. A lone '\n' also becomes the configured
        // break.
        if (!process_breaks) {
          Put(entities ? std::u16string_view(u"&#xA;") : std::u16string_view(u"\n"));
        } else if (i > 0 && aValue[i - 1] == u'\r') {
          // Already written with the carriage return.
        } else {
          Put(entities ? LineBreakEntity(s.fLineBreak) : line_break);
        }
        break;
      case u'\r':
        if (!process_breaks) {
          // With lbDoNotProcess, a carriage return is always written as "&#xD;", in text as well
          // as in attributes.
          Put(u"&#xD;");
        } else {
          Put(entities ? LineBreakEntity(s.fLineBreak) : line_break);
        }
        break;
      case u'&':
        Put(u"&amp;");
        break;
      case u'<':
        Put(u"&lt;");
        break;
      case u'>':
        Put(s.fUseGreaterThanEntity ? std::u16string_view(u"&gt;") : std::u16string_view(u">"));
        break;
      case u'"':
        // In attributes, double quotes are always escaped, because values are delimited with '"'.
        Put(attribute || s.fEscapeQuotes ? std::u16string_view(u"&quot;")
                                         : std::u16string_view(u"\""));
        break;
      case u'\'':
        Put(s.fEscapeQuotes ? std::u16string_view(u"&apos;") : std::u16string_view(u"'"));
        break;
      default:
        // A character the single-byte encoding cannot hold.
        if (platform::IsHighSurrogate(c) && i + 1 < n && platform::IsLowSurrogate(aValue[i + 1])) {
          Put(DecimalReference(platform::CombineSurrogates(c, aValue[i + 1])));
          ++i;
          run_start = i + 1;
        } else if (platform::IsSurrogate(c)) {
          Put(DecimalReference(0xFFFD));
        } else {
          Put(DecimalReference(c));
        }
        break;
    }
  }
  flush_run(n);
}

void TXMLWriter::CData(std::u16string_view aText, bool aIndent) {
  // Strict mode refuses "]]>" because it would end the section early.
  if (fWriterSettings.fStrictXML && aText.find(u"]]>") != std::u16string_view::npos) {
    throw EXmlWriterInvalidString(FormatXmlMessage(messages::kInvalidCData, aText));
  }
  if (aIndent) Indent();
  Put(u"<![CDATA[");
  // Outside single-byte encodings, the text goes to the encoder unchanged.
  if (!fUseSafeEntities) {
    Put(aText);
  } else {
    size_t run_start = 0;
    for (size_t i = 0; i < aText.size(); ++i) {
      const char16_t c = aText[i];
      // Every unit below 0x80 passes unchanged here, control characters included.
      if (c < 0x80 || CharTable().IsSupported(c)) continue;
      Put(aText.substr(run_start, i - run_start));
      // End the section, write the character as a reference, open a new section.
      char32_t code = c;
      if (platform::IsHighSurrogate(c) && i + 1 < aText.size() &&
          platform::IsLowSurrogate(aText[i + 1])) {
        code = platform::CombineSurrogates(c, aText[i + 1]);
        ++i;
      } else if (platform::IsSurrogate(c)) {
        code = 0xFFFD;
      }
      // References are not allowed inside CDATA, so the section is closed around them: "aXb" with
      // an unsupported X of code 233 gives <![CDATA[a]]>&#233;<![CDATA[b]]>.
      Put(u"]]>");
      Put(DecimalReference(code));
      Put(u"<![CDATA[");
      run_start = i + 1;
    }
    Put(aText.substr(run_start));
  }
  Put(u"]]>");
}

void TXMLWriter::Comment(std::u16string_view aText) {
  // Strict mode refuses "--" anywhere, and a trailing '-', which would run into the closing "-->".
  if (fWriterSettings.fStrictXML && (aText.find(u"--") != std::u16string_view::npos ||
                                     (!aText.empty() && aText.back() == u'-'))) {
    throw EXmlWriterInvalidString(FormatXmlMessage(messages::kInvalidComment, aText));
  }
  Indent();
  Put(u"<!--");
  Put(aText);
  Put(u"-->");
}

void TXMLWriter::ProcessingInstruction(std::u16string_view aTarget, std::u16string_view aContent) {
  CheckName(aTarget, messages::kInvalidPITarget);
  if (fWriterSettings.fStrictXML && aContent.find(u"?>") != std::u16string_view::npos) {
    throw EXmlWriterInvalidString(FormatXmlMessage(messages::kInvalidPIContent, aContent));
  }
  Indent();
  Put(u"<?");
  Put(aTarget);
  // The separating space is written only when both the target and the content are non-empty.
  if (!aTarget.empty() && !aContent.empty()) Put(u' ');
  Put(aContent);
  Put(u"?>");
}

void TXMLWriter::DocType(std::u16string_view aDocTypeRawText) {
  // The raw text is written as it is, with no escaping or validation.
  Indent();
  Put(u"<!DOCTYPE ");
  Put(aDocTypeRawText);
  Put(u'>');
}

void TXMLWriter::EntityReference(std::u16string_view aEntityName) {
  // No Indent call, so entity references stay inline with the surrounding text.
  CheckName(aEntityName, messages::kInvalidEntity);
  Put(u'&');
  Put(aEntityName);
  Put(u';');
}

}  // namespace tabulon::xml
