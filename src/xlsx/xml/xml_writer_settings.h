// Settings of the XML writer: how (and whether) it indents, how line breaks and special
// characters are written, and whether strict mode checks names and values. Plain data with
// defaults; copy one into a writer with Assign.
#pragma once

#include <string>
#include <string_view>

#include "xlsx/xml/text_encoding.h"

namespace tabulon::xml {

enum class TXMLIndentType { itNone, itFlat, itIndent };
enum class TXMLLineBreak { lbLF, lbCR, lbCRLF, lbDoNotProcess };

// "\n", "\r", "\r\n"; lbDoNotProcess gives "\r\n" (used only for the breaks indentation adds).
std::u16string_view LineBreakString(TXMLLineBreak aLineBreak);
// "&#xA;", "&#xD;", "&#xD;&#xA;" (lbDoNotProcess: "&#xA;").
std::u16string_view LineBreakEntity(TXMLLineBreak aLineBreak);

class TCustomXMLWriterSettings {
 public:
  virtual ~TCustomXMLWriterSettings() = default;
  // Copies the common settings.
  void Assign(const TCustomXMLWriterSettings& aSource);

  std::u16string fIndentString = u"  ";  // one level of indentation
  TXMLIndentType fIndentType = TXMLIndentType::itNone;
  TXMLLineBreak fLineBreak = TXMLLineBreak::lbLF;  // line breaks inside text and attributes
  bool fUseTabCRLFEntitiesInAttributes = true;     // tab and breaks in attributes as references
  bool fUseGreaterThanEntity = true;               // ">" as "&gt;"
  bool fEscapeQuotes = false;  // "'" as "&apos;" and '"' as "&quot;" also in text
  bool fStrictXML = true;      // check names, control characters, "]]>" in CDATA, ...
};

class TXMLWriter;

// The settings object of a TXMLWriter; the byte-order mark and encoding are the owner's text
// writer's. Lives as long as its writer.
class TXMLWriterSettings : public TCustomXMLWriterSettings {
 public:
  explicit TXMLWriterSettings(TXMLWriter& aOwner) : fOwner(aOwner) {}
  bool WriteBOM() const;
  void SetWriteBOM(bool aWriteBOM);
  const TEncoding& Encoding() const;
  void SetEncoding(const TEncoding& aEncoding);

 private:
  TXMLWriter& fOwner;
};

// The settings a TXMLDocument saves with.
class TXMLDocumentWriterSettings : public TCustomXMLWriterSettings {
 public:
  bool fWriteBOM = true;
  bool fAddLineBreakOnFileEnd = false;
};

}  // namespace tabulon::xml
