// The package-level parts of a workbook file and the workbook part: content types,
// relationships, "xl/workbook.xml", the document properties and the theme. Each is a whole
// UTF-8 text assembled from fixed pieces and the few values a workbook gives; the exporter adds
// them to the archive as they are.
#pragma once

#include <string>
#include <vector>

namespace tabulon::xlsx {

enum class TPackageSheetState { pssVisible, pssHidden, pssVeryHidden };

// What the package parts need to know of one worksheet.
struct TPackageSheet {
  std::u16string Title;
  TPackageSheetState State = TPackageSheetState::pssVisible;
};

// What the package parts need to know of the workbook; filled by the exporter after the
// worksheets, the style sheet and the shared strings have been written.
struct TPackageInfo {
  std::vector<TPackageSheet> Sheets;
  bool HasSharedStrings = false;  // "xl/sharedStrings.xml" was written
  bool HasCalcChain = false;      // "xl/calcChain.xml" was written
  bool Use1904DateSystem = false;
  int OpenSheetIndex = -1;  // the sheet a reader opens on; -1 when not set
  std::u16string WorkbookCodeName;
  std::u16string Author, Description, Keywords, Subject, Title;
  std::u16string Application, ApplicationVersion;
  std::string WorkbookContentTypeWord = "sheet";
};

// The XML declaration line that opens every text part.
inline constexpr const char* kTextPartDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

std::string ContentTypesPart(const TPackageInfo& aInfo);           // "[Content_Types].xml"
std::string RootRelationshipsPart();                               // "_rels/.rels"
std::string WorkbookRelationshipsPart(const TPackageInfo& aInfo);  // "xl/_rels/workbook.xml.rels"
std::string WorkbookPart(const TPackageInfo& aInfo);               // "xl/workbook.xml"
std::string CorePropertiesPart(const TPackageInfo& aInfo);         // "docProps/core.xml"
std::string AppPropertiesPart(const TPackageInfo& aInfo);          // "docProps/app.xml"
std::string ThemePart();                                           // "xl/theme/theme1.xml"

// The sheet name written into the workbook part: the first 31 characters of the title (a
// surrogate pair is never cut in half).
std::u16string SheetNameOfTitle(const std::u16string& aTitle);

}  // namespace tabulon::xlsx
