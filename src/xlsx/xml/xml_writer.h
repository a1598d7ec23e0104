// TXMLWriter: a streaming XML serialiser (declaration, elements, attributes, escaped text and
// the other node kinds) on top of an owned TOTextWriter. With the default settings nothing but
// the markup is written: no whitespace between nodes, values in double quotes, empty
// elements as "/>".
//
// Calling order for one element: OpenElement(name, stOpenOnly), any number of Attribute, then
// FinishOpenElementClose() or FinishOpenElement(), the content, CloseElement(name).
// The destination holds all the text only after ReleaseDocument() or destruction.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stream.h"
#include "xlsx/xml/text_encoding.h"
#include "xlsx/xml/text_writer.h"
#include "xlsx/xml/xml_writer_settings.h"

namespace tabulon::xml {

enum class TXMLWriterElementMode { stOpenOnly, stFinish, stFinishClose };

// Remembers an element opened by OpenElementR.
struct TXMLWriterElement {
  std::u16string fElementName;
  bool fOpenElementFinished = false;
};

// One boolean per UTF-16 code unit: true when the encoding round-trips it.
class TOCharTable {
 public:
  explicit TOCharTable(const TEncoding& aEncoding);
  bool IsSupported(char16_t aChar) const { return fSupported[aChar]; }

 private:
  std::vector<bool> fSupported;
};

class TXMLWriter {
 public:
  // Encoding UTF-8, byte-order mark on, no destination yet.
  TXMLWriter();
  explicit TXMLWriter(platform::TStream& aStream);
  explicit TXMLWriter(std::unique_ptr<platform::TStream> aStream);
  ~TXMLWriter();
  TXMLWriter(const TXMLWriter&) = delete;
  TXMLWriter& operator=(const TXMLWriter&) = delete;

  // Pass the destination to the text writer (encoding unchanged) and start a document.
  void InitStream(platform::TStream& aStream);
  void InitStream(std::unique_ptr<platform::TStream> aStream);
  void InitFile(const std::string& aFileName);
  // Flushes the text writer and forgets the destination.
  void ReleaseDocument();

  const TEncoding& Encoding() const { return fWriter.Encoding(); }
  // Also drops the character table and decides whether safe entities are needed.
  void SetEncoding(const TEncoding& aEncoding);
  bool WriteBOM() const { return fWriter.WriteBOM(); }
  void SetWriteBOM(bool aWriteBOM) { fWriter.SetWriteBOM(aWriteBOM); }
  int DefaultIndentLevel() const { return fDefaultIndentLevel; }
  // Raises EXmlWriterException once something has been written.
  void SetDefaultIndentLevel(int aLevel);
  TXMLWriterSettings& WriterSettings() { return fWriterSettings; }
  const TXMLWriterSettings& WriterSettings() const { return fWriterSettings; }

  // <?xml version=".." encoding=".." standalone=".."?>; empty version/standalone are omitted.
  void XMLDeclaration(bool aEncoding = true, std::u16string_view aVersion = u"1.0",
                      std::u16string_view aStandAlone = u"");
  void OpenXMLDeclaration();        // indentation step, "<?xml"
  void FinishOpenXMLDeclaration();  // "?>"

  void OpenElement(std::u16string_view aElementName,
                   TXMLWriterElementMode aMode = TXMLWriterElementMode::stOpenOnly);
  void OpenElementR(std::u16string_view aElementName, TXMLWriterElement& aElement,
                    TXMLWriterElementMode aMode = TXMLWriterElementMode::stOpenOnly);
  void FinishOpenElement();       // ">"
  void FinishOpenElementClose();  // "/>"
  void FinishOpenElement(TXMLWriterElement& aElement);
  void CloseElement(std::u16string_view aElementName, bool aIndent = true);
  void CloseElement(const TXMLWriterElement& aElement, bool aIndent = true);

  void Attribute(std::u16string_view aAttrName, std::u16string_view aAttrValue);
  void Text(std::u16string_view aText, bool aIndent = true);
  void RawText(std::u16string_view aText) { Put(aText); }
  void RawChar(char16_t aChar) { Put(aChar); }
  // Writes ASCII markup unchanged (each byte one character).
  void RawAscii(std::string_view aAscii);
  void CData(std::u16string_view aText, bool aIndent = true);
  void Comment(std::u16string_view aText);
  void ProcessingInstruction(std::u16string_view aTarget, std::u16string_view aContent);
  void DocType(std::u16string_view aDocTypeRawText);
  void EntityReference(std::u16string_view aEntityName);

  // True once anything has been written in this document.
  bool Written() const { return fWritten; }
  int IndentLevel() const { return fIndentLevel; }

 private:
  enum class TEscapeMode { emText, emAttribute };

  void StartDocument();
  void Put(std::u16string_view aText) {
    if (aText.empty()) return;
    fWritten = true;
    fWriter.WriteString(aText);
  }
  void Put(char16_t aChar) {
    fWritten = true;
    fWriter.WriteChar(aChar);
  }
  void Indent();
  void WriteEscaped(std::u16string_view aValue, TEscapeMode aMode);
  const TOCharTable& CharTable();
  void CheckName(std::u16string_view aName, std::string_view aMessage) const;

  TOTextWriter fWriter;
  TXMLWriterSettings fWriterSettings;
  int fDefaultIndentLevel = 0;
  bool fWritten = false;
  int fIndentLevel = 0;
  bool fUseSafeEntities = false;
  std::unique_ptr<TOCharTable> fCharTable;
};

// True for the characters XML 1.0 cannot carry at all, escaped or not: the controls below
// U+0020 but tab, LF and CR, and U+FFFE, U+FFFF. A strict writer refuses a value holding one.
bool IsForbiddenXmlChar(char16_t c);

// True when aName is a valid XML name within the Basic Multilingual Plane.
bool IsValidXMLName(std::u16string_view aName);

}  // namespace tabulon::xml
