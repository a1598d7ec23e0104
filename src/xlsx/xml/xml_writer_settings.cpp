/*
 * Maps the line-break setting to its literal text and its character-reference form, and copies the
 * shared settings between settings objects. The byte-order mark and encoding of a writer's
 * settings are not stored here: they are passed straight to the owning writer, so each of these
 * values lives in one place.
 */
#include "xlsx/xml/xml_writer_settings.h"

#include "xlsx/xml/xml_writer.h"

namespace tabulon::xml {

// The default branch serves both lbCRLF and lbDoNotProcess.
std::u16string_view LineBreakString(TXMLLineBreak aLineBreak) {
  switch (aLineBreak) {
    case TXMLLineBreak::lbLF:
      return u"\n";
    case TXMLLineBreak::lbCR:
      return u"\r";
    default:
      return u"\r\n";
  }
}

// The default branch serves both lbLF and lbDoNotProcess, so only the two CR modes yield "&#xD;".
std::u16string_view LineBreakEntity(TXMLLineBreak aLineBreak) {
  switch (aLineBreak) {
    case TXMLLineBreak::lbCR:
      return u"&#xD;";
    case TXMLLineBreak::lbCRLF:
      return u"&#xD;&#xA;";
    default:
      return u"&#xA;";
  }
}

// Copies only the seven base-class fields; the owner reference of TXMLWriterSettings and the extra
// fields of TXMLDocumentWriterSettings stay as they were.
void TCustomXMLWriterSettings::Assign(const TCustomXMLWriterSettings& aSource) {
  fIndentString = aSource.fIndentString;
  fIndentType = aSource.fIndentType;
  fLineBreak = aSource.fLineBreak;
  fUseTabCRLFEntitiesInAttributes = aSource.fUseTabCRLFEntitiesInAttributes;
  fUseGreaterThanEntity = aSource.fUseGreaterThanEntity;
  fEscapeQuotes = aSource.fEscapeQuotes;
  fStrictXML = aSource.fStrictXML;
}

// Nothing is cached, so a change made through the writer shows here at once, and the reverse.
bool TXMLWriterSettings::WriteBOM() const {
  return fOwner.WriteBOM();
}
void TXMLWriterSettings::SetWriteBOM(bool aWriteBOM) {
  fOwner.SetWriteBOM(aWriteBOM);
}
const TEncoding& TXMLWriterSettings::Encoding() const {
  return fOwner.Encoding();
}
void TXMLWriterSettings::SetEncoding(const TEncoding& aEncoding) {
  fOwner.SetEncoding(aEncoding);
}

}  // namespace tabulon::xml
