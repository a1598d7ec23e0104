/*
 * Builds each package-level part of a workbook file as a whole UTF-8 string that opens with
 * kTextPartDeclaration and is assembled from fixed XML pieces and values from TPackageInfo. The
 * content types, the workbook relationships and the workbook part must agree with each other. The
 * calc chain and shared strings entries appear in the first two only when their flags are set.
 * Worksheet i is the part sheet{i+1}.xml and has the id rId{i+5} in both the workbook
 * relationships and the workbook part. Property values go through XLSXPropertyEscape and sheet
 * names through XLSXCellTextEscape before they are converted to UTF-8.
 */
#include "xlsx/package_parts.h"

#include "platform/text.h"
#include "xlsx/xlsx_escapes.h"
#include "xlsx/xlsx_names.h"

namespace tabulon::xlsx {

namespace {

using platform::AppendUtf8;
using platform::U8;

// Escapes a UTF-16 value with XLSXPropertyEscape and appends it as UTF-8. aLineBreakEntities is
// passed through unchanged: it is true for the core property elements and false for the codeName
// attribute and the app properties.
void AppendProperty(const std::u16string& aValue, bool aLineBreakEntities, std::string& aOut) {
  AppendUtf8(XLSXPropertyEscape(aValue, aLineBreakEntities), aOut);
}

// One core property element, written even when the value is empty.
void AppendCoreProperty(const char* aTag, const std::u16string& aValue, std::string& aOut) {
  // For aTag "dc:title" and an empty value the result is "<dc:title></dc:title>". aTag is appended
  // as it is, so it must be a valid element name with its prefix.
  aOut.append("<").append(aTag).append(">");
  AppendProperty(aValue, true, aOut);
  aOut.append("</").append(aTag).append(">");
}

// Fixed theme markup that is appended after the opening a:theme tag built in ThemePart. It ends
// with the closing a:theme tag, so ThemePart needs no closing step.
constexpr const char* kThemeElements =
    "<a:themeElements><a:clrScheme name=\"Quorvel\"><a:dk1><a:sysClr val=\"windowText\" lastC"
    "lr=\"000000\"/></a:dk1><a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1><a:dk"
    "2><a:srgbClr val=\"1F497D\"/></a:dk2><a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2><a:accent"
    "1><a:srgbClr val=\"4F81BD\"/></a:accent1><a:accent2><a:srgbClr val=\"C0504D\"/></a:accen"
    "t2><a:accent3><a:srgbClr val=\"9BBB59\"/></a:accent3><a:accent4><a:srgbClr val=\"8064A2\""
    "/></a:accent4><a:accent5><a:srgbClr val=\"4BACC6\"/></a:accent5><a:accent6><a:srgbClr va"
    "l=\"F79646\"/></a:accent6><a:hlink><a:srgbClr val=\"0000FF\"/></a:hlink><a:folHlink><a:s"
    "rgbClr val=\"800080\"/></a:folHlink></a:clrScheme><a:fontScheme name=\"Quorvel\"><a:majo"
    "rFont><a:latin typeface=\"Cambria\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:major"
    "Font><a:minorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/><a:cs typeface=\"\""
    "/></a:minorFont></a:fontScheme><a:fmtScheme name=\"Quorvel\"><a:fillStyleLst><a:solidFil"
    "l><a:schemeClr val=\"phClr\"/></a:solidFill><a:gradFill rotWithShape=\"1\"><a:gsLst><a:g"
    "s pos=\"0\"><a:schemeClr val=\"phClr\"><a:tint val=\"50000\"/><a:satMod val=\"300000\"/>"
    "</a:schemeClr></a:gs><a:gs pos=\"35000\"><a:schemeClr val=\"phClr\"><a:tint val=\"37000\""
    "/><a:satMod val=\"300000\"/></a:schemeClr></a:gs><a:gs pos=\"100000\"><a:schemeClr val=\""
    "phClr\"><a:tint val=\"15000\"/><a:satMod val=\"350000\"/></a:schemeClr></a:gs></a:gsLst>"
    "<a:lin ang=\"16200000\" scaled=\"1\"/></a:gradFill><a:gradFill rotWithShape=\"1\"><a:gsL"
    "st><a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:shade val=\"51000\"/><a:satMod val=\"13"
    "0000\"/></a:schemeClr></a:gs><a:gs pos=\"80000\"><a:schemeClr val=\"phClr\"><a:shade val"
    "=\"93000\"/><a:satMod val=\"130000\"/></a:schemeClr></a:gs><a:gs pos=\"100000\"><a:schem"
    "eClr val=\"phClr\"><a:shade val=\"94000\"/><a:satMod val=\"135000\"/></a:schemeClr></a:g"
    "s></a:gsLst><a:lin ang=\"16200000\" scaled=\"0\"/></a:gradFill></a:fillStyleLst><a:lnSty"
    "leLst><a:ln w=\"9525\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:schemeClr "
    "val=\"phClr\"><a:shade val=\"95000\"/><a:satMod val=\"105000\"/></a:schemeClr></a:solidF"
    "ill><a:prstDash val=\"solid\"/></a:ln><a:ln w=\"25400\" cap=\"flat\" cmpd=\"sng\" algn=\""
    "ctr\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:prstDash val=\"solid\"/>"
    "</a:ln><a:ln w=\"38100\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:schemeCl"
    "r val=\"phClr\"/></a:solidFill><a:prstDash val=\"solid\"/></a:ln></a:lnStyleLst><a:effec"
    "tStyleLst><a:effectStyle><a:effectLst><a:outerShdw blurRad=\"40000\" dist=\"20000\" dir="
    "\"5400000\" rotWithShape=\"0\"><a:srgbClr val=\"000000\"><a:alpha val=\"38000\"/></a:srg"
    "bClr></a:outerShdw></a:effectLst></a:effectStyle><a:effectStyle><a:effectLst><a:outerShd"
    "w blurRad=\"40000\" dist=\"23000\" dir=\"5400000\" rotWithShape=\"0\"><a:srgbClr val=\"0"
    "00000\"><a:alpha val=\"35000\"/></a:srgbClr></a:outerShdw></a:effectLst></a:effectStyle>"
    "<a:effectStyle><a:effectLst><a:outerShdw blurRad=\"40000\" dist=\"23000\" dir=\"5400000\""
    " rotWithShape=\"0\"><a:srgbClr val=\"000000\"><a:alpha val=\"35000\"/></a:srgbClr></a:ou"
    "terShdw></a:effectLst><a:scene3d><a:camera prst=\"orthographicFront\"><a:rot lat=\"0\" l"
    "on=\"0\" rev=\"0\"/></a:camera><a:lightRig rig=\"threePt\" dir=\"t\"><a:rot lat=\"0\" lo"
    "n=\"0\" rev=\"1200000\"/></a:lightRig></a:scene3d><a:sp3d><a:bevelT w=\"63500\" h=\"2540"
    "0\"/></a:sp3d></a:effectStyle></a:effectStyleLst><a:bgFillStyleLst><a:solidFill><a:schem"
    "eClr val=\"phClr\"/></a:solidFill><a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\""
    "><a:schemeClr val=\"phClr\"><a:tint val=\"40000\"/><a:satMod val=\"350000\"/></a:schemeC"
    "lr></a:gs><a:gs pos=\"40000\"><a:schemeClr val=\"phClr\"><a:tint val=\"45000\"/><a:shade"
    " val=\"99000\"/><a:satMod val=\"350000\"/></a:schemeClr></a:gs><a:gs pos=\"100000\"><a:s"
    "chemeClr val=\"phClr\"><a:shade val=\"20000\"/><a:satMod val=\"255000\"/></a:schemeClr><"
    "/a:gs></a:gsLst><a:path path=\"circle\"><a:fillToRect l=\"50000\" t=\"-80000\" r=\"50000"
    "\" b=\"180000\"/></a:path></a:gradFill><a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos"
    "=\"0\"><a:schemeClr val=\"phClr\"><a:tint val=\"80000\"/><a:satMod val=\"300000\"/></a:s"
    "chemeClr></a:gs><a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"><a:shade val=\"30000\"/>"
    "<a:satMod val=\"200000\"/></a:schemeClr></a:gs></a:gsLst><a:path path=\"circle\"><a:fill"
    "ToRect l=\"50000\" t=\"50000\" r=\"50000\" b=\"50000\"/></a:path></a:gradFill></a:bgFill"
    "StyleLst></a:fmtScheme></a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:th"
    "eme>";

}  // namespace

std::u16string SheetNameOfTitle(const std::u16string& aTitle) {
  // Lengths here count UTF-16 code units, so a title with surrogate pairs keeps fewer than 31
  // characters. A title of 31 units or fewer, including an empty one, comes back unchanged.
  constexpr size_t kMaxSheetName = 31;
  if (aTitle.size() <= kMaxSheetName) return aTitle;
  // The cut length comes from CutKeepingPairs with the limit 31. This is where a surrogate pair
  // that straddles the limit is kept whole rather than split.
  return aTitle.substr(0, platform::CutKeepingPairs(aTitle, kMaxSheetName));
}

// Entries appear in the order written here. Only the worksheet overrides grow with the workbook;
// every other entry is written once or, for the two flagged parts, left out.
std::string ContentTypesPart(const TPackageInfo& aInfo) {
  std::string text = kTextPartDeclaration;
  text.append("<Types xmlns=\"").append(U8(names::kNsCT)).append("\">");
  text.append(
      "<Override PartName=\"/xl/theme/theme1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.");
  // WorkbookContentTypeWord fills the gap between "spreadsheetml." and ".main+xml". With the
  // default "sheet" the workbook type reads "...spreadsheetml.sheet.main+xml".
  text.append(aInfo.WorkbookContentTypeWord);
  text.append(
      ".main+xml\"/>"
      "<Override PartName=\"/docProps/app.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>");
  // One Override per worksheet, numbered from 1: three sheets give sheet1.xml, sheet2.xml and
  // sheet3.xml, the same targets that WorkbookRelationshipsPart writes.
  for (size_t i = 0; i < aInfo.Sheets.size(); ++i) {
    text.append("<Override PartName=\"/xl/worksheets/sheet")
        .append(std::to_string(i + 1))
        .append(
            ".xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+"
            "xml\"/>");
  }
  // The vml default is written for every workbook; no flag decides it.
  text.append(
      "<Default Extension=\"vml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\" />");
  // The calc chain and shared strings overrides follow the same flags as their relationships in
  // WorkbookRelationshipsPart, so a part listed here is also linked from the workbook.
  if (aInfo.HasCalcChain) {
    text.append(
        "<Override PartName=\"/xl/calcChain.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/"
        ">");
  }
  if (aInfo.HasSharedStrings) {
    text.append(
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>");
  }
  text.append(
      "<Override PartName=\"/docProps/core.xml\" "
      "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
      "</Types>");
  return text;
}

std::string RootRelationshipsPart() {
  std::string text = kTextPartDeclaration;
  text.append("<Relationships xmlns=\"").append(U8(names::kNsPR)).append("\">");
  // The root relationships are fixed: rId1 points to the workbook, rId2 to the core properties and
  // rId3 to the app properties. They are written in reverse id order, and no TPackageInfo value
  // changes them.
  text.append("<Relationship Id=\"rId3\" Type=\"")
      .append(U8(names::kRtExtended))
      .append("\" Target=\"docProps/app.xml\"/>");
  text.append("<Relationship Id=\"rId2\" Type=\"")
      .append(U8(names::kRtCore))
      .append("\" Target=\"docProps/core.xml\"/>");
  text.append("<Relationship Id=\"rId1\" Type=\"")
      .append(U8(names::kRtDocument))
      .append("\" Target=\"xl/workbook.xml\"/>");
  text.append("</Relationships>");
  return text;
}

std::string WorkbookRelationshipsPart(const TPackageInfo& aInfo) {
  std::string text = kTextPartDeclaration;
  text.append("<Relationships xmlns=\"").append(U8(names::kNsPR)).append("\">");
  // rId1 and rId2 are always the style sheet and the theme, matching the styles and theme
  // overrides that ContentTypesPart writes unconditionally.
  text.append("<Relationship Id=\"rId1\" Type=\"")
      .append(U8(names::kRtStyles))
      .append("\" Target=\"styles.xml\"/>");
  text.append("<Relationship Id=\"rId2\" Type=\"")
      .append(U8(names::kRtTheme))
      .append("\" Target=\"theme/theme1.xml\"/>");
  if (aInfo.HasCalcChain) {
    text.append("<Relationship Id=\"rId3\" Type=\"")
        .append(U8(names::kRtCalcChain))
        .append("\" Target=\"calcChain.xml\"/>");
  }
  if (aInfo.HasSharedStrings) {
    text.append("<Relationship Id=\"rId4\" Type=\"")
        .append(U8(names::kRtSharedStrings))
        .append("\" Target=\"sharedStrings.xml\"/>");
  }
  // rId3 and rId4 stay reserved, so the first worksheet is always rId5.
  for (size_t i = 0; i < aInfo.Sheets.size(); ++i) {
    // Sheet i gets rId{i+5} and the target sheet{i+1}.xml. WorkbookPart writes the same rId{i+5}
    // for sheet i, so the two loops must stay in step. For two sheets: rId5 ->
    // worksheets/sheet1.xml and rId6 -> worksheets/sheet2.xml.
    text.append("<Relationship Id=\"rId")
        .append(std::to_string(i + 5))
        .append("\" Type=\"")
        .append(U8(names::kRtWorksheet))
        .append("\" Target=\"worksheets/sheet")
        .append(std::to_string(i + 1))
        .append(".xml\"/>");
  }
  text.append("</Relationships>");
  return text;
}

std::string WorkbookPart(const TPackageInfo& aInfo) {
  std::string text = kTextPartDeclaration;
  text.append("<workbook xmlns=\"")
      .append(U8(names::kNsMain))
      .append("\" xmlns:r=\"")
      .append(U8(names::kNsR))
      .append(
          "\"><fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4506\"/>"
          "<workbookPr ");
  // Each optional workbookPr attribute ends with a space so that the next one, and the closing
  // defaultThemeVersion, can follow directly.
  if (aInfo.Use1904DateSystem) text.append("date1904=\"1\" ");
  if (!aInfo.WorkbookCodeName.empty()) {
    text.append("codeName=\"");
    // The code name sits inside an attribute and is escaped with line-break entities off, the same
    // flag the app properties use.
    AppendProperty(aInfo.WorkbookCodeName, false, text);
    text.append("\" ");
  }
  text.append("defaultThemeVersion=\"124226\" />");
  // OpenSheetIndex is a 0-based sheet position and is written as activeTab. The default -1 leaves
  // out bookViews altogether.
  if (aInfo.OpenSheetIndex >= 0) {
    text.append("<bookViews><workbookView activeTab=\"")
        .append(std::to_string(aInfo.OpenSheetIndex))
        .append("\"/></bookViews>");
  }
  text.append("<sheets>");
  for (size_t i = 0; i < aInfo.Sheets.size(); ++i) {
    const TPackageSheet& sheet = aInfo.Sheets[i];
    text.append("<sheet name=\"");
    // Sheet names are cut to 31 code units by SheetNameOfTitle and then escaped with
    // XLSXCellTextEscape, not with the property escape used elsewhere in this file.
    AppendUtf8(XLSXCellTextEscape(SheetNameOfTitle(sheet.Title)), text);
    // sheetId is 1-based and follows list order, so the second sheet has sheetId 2 and r:id rId6.
    text.append("\" sheetId=\"").append(std::to_string(i + 1)).append("\" ");
    // A visible sheet writes no state attribute; only the two hidden states add one.
    if (sheet.State == TPackageSheetState::pssHidden) text.append("state=\"hidden\" ");
    if (sheet.State == TPackageSheetState::pssVeryHidden) text.append("state=\"veryHidden\" ");
    text.append("r:id=\"rId").append(std::to_string(i + 5)).append("\"/>");
  }
  // definedNames is written empty for every workbook, and the calc settings are fixed text.
  text.append("</sheets><definedNames></definedNames><calcPr calcId=\"125725\" /></workbook>");
  return text;
}

std::string CorePropertiesPart(const TPackageInfo& aInfo) {
  std::string text = kTextPartDeclaration;
  text.append("<cp:coreProperties xmlns:cp=\"")
      .append(U8(names::kNsCP))
      .append("\" xmlns:dc=\"")
      .append(U8(names::kNsDC))
      .append("\" xmlns:dcterms=\"")
      .append(U8(names::kNsDCTerms))
      .append("\" xmlns:dcmitype=\"")
      .append(U8(names::kNsDCMIType))
      .append("\" xmlns:xsi=\"")
      .append(U8(names::kNsXSI))
      .append("\">");
  // The five core properties are always written, in this order, each escaped with line-break
  // entities on.
  AppendCoreProperty("dc:creator", aInfo.Author, text);
  AppendCoreProperty("dc:description", aInfo.Description, text);
  AppendCoreProperty("cp:keywords", aInfo.Keywords, text);
  AppendCoreProperty("dc:subject", aInfo.Subject, text);
  AppendCoreProperty("dc:title", aInfo.Title, text);
  text.append("</cp:coreProperties>");
  return text;
}

std::string AppPropertiesPart(const TPackageInfo& aInfo) {
  std::string text = kTextPartDeclaration;
  text.append("<Properties xmlns=\"")
      .append(U8(names::kNsEP))
      .append("\" xmlns:vt=\"")
      .append(U8(names::kNsVT))
      .append("\">");
  // Escaped so that a name with "&" or "<" cannot break the part; the usual values have none.
  text.append("<Application>");
  AppendProperty(aInfo.Application, false, text);
  text.append("</Application><AppVersion>");
  AppendProperty(aInfo.ApplicationVersion, false, text);
  text.append("</AppVersion></Properties>");
  return text;
}

std::string ThemePart() {
  std::string text = kTextPartDeclaration;
  // The opening a:theme tag is left unclosed here; kThemeElements supplies its children and the
  // closing tag.
  text.append("<a:theme xmlns:a=\"").append(U8(names::kNsA)).append("\" name=\"Quorvel-Design\">");
  text.append(kThemeElements);
  return text;
}

}  // namespace tabulon::xlsx
