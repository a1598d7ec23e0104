/*
 * Pins the exact XML text that the package-part builders make from a TPackageInfo, by whole-string
 * comparison or, where only one detail matters, by a required substring. OneSheet gives a baseline
 * of one visible sheet, and each test changes the sheets, flags or texts to see which parts
 * respond. The relationship ids must agree across parts: the workbook part refers to sheets as
 * rId5 and rId6, the same ids the workbook relationships give them. Escaping differs by place, so
 * the tests check attribute values and element texts separately.
 */
#include "xlsx/package_parts.h"

#include <gtest/gtest.h>

#include "platform/text.h"

using namespace tabulon::xlsx;
using tabulon::platform::U16;

namespace {

// Every part starts with this declaration and its CRLF; the theme test counts on no other line
// break after it.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
// The shared prefix of the namespaces and relationship types below.
const std::string kOoxml = "http://schemas.openxmlformats.org/";

// The application name and version reappear in the app properties; aSharedStrings decides whether
// the shared-strings override and relationship are written.
TPackageInfo OneSheet(bool aSharedStrings) {
  TPackageInfo info;
  info.Sheets.push_back({u"Sheet1", TPackageSheetState::pssVisible});
  info.HasSharedStrings = aSharedStrings;
  info.Application = u"Microsoft Excel";
  info.ApplicationVersion = u"12.000";
  return info;
}

}  // namespace

TEST(PackageParts, ContentTypesWithAndWithoutSharedStrings) {
  const std::string head =
      kDecl + "<Types xmlns=\"" + kOoxml +
      "package/2006/content-types\">"
      "<Override PartName=\"/xl/theme/theme1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/docProps/app.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
      "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
      "<Default Extension=\"vml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\" />";
  // The shared-strings override sits between the sheet overrides and the core-properties override,
  // and is left out whole when HasSharedStrings is false.
  const std::string sst =
      "<Override PartName=\"/xl/sharedStrings.xml\" "
      "ContentType=\"application/"
      "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
  const std::string tail =
      "<Override PartName=\"/docProps/core.xml\" "
      "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/></Types>";
  EXPECT_EQ(ContentTypesPart(OneSheet(true)), head + sst + tail);
  EXPECT_EQ(ContentTypesPart(OneSheet(false)), head + tail);

  // A second sheet must follow sheet1 directly; only that adjacency is checked.
  TPackageInfo two = OneSheet(false);
  two.Sheets.push_back({u"Other", TPackageSheetState::pssVisible});
  EXPECT_NE(ContentTypesPart(two).find("sheet1.xml\" ContentType=\"application/"
                                       "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+"
                                       "xml\"/><Override PartName=\"/xl/worksheets/sheet2.xml\""),
            std::string::npos);
}

TEST(PackageParts, Relationships) {
  const std::string rt = kOoxml + "officeDocument/2006/relationships/";
  // The root relationships do not depend on the info, and their order is rId3, rId2, rId1.
  EXPECT_EQ(RootRelationshipsPart(),
            kDecl + "<Relationships xmlns=\"" + kOoxml +
                "package/2006/relationships\"><Relationship Id=\"rId3\" Type=\"" + rt +
                "extended-properties\" Target=\"docProps/app.xml\"/><Relationship Id=\"rId2\" "
                "Type=\"" +
                kOoxml +
                "package/2006/relationships/metadata/core-properties\" "
                "Target=\"docProps/core.xml\"/><Relationship Id=\"rId1\" Type=\"" +
                rt + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");

  // Styles and theme always take rId1 and rId2.
  const std::string head = kDecl + "<Relationships xmlns=\"" + kOoxml +
                           "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + rt +
                           "styles\" Target=\"styles.xml\"/><Relationship Id=\"rId2\" Type=\"" +
                           rt + "theme\" Target=\"theme/theme1.xml\"/>";
  const std::string sst =
      "<Relationship Id=\"rId4\" Type=\"" + rt + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
  const std::string sheet1 =
      "<Relationship Id=\"rId5\" Type=\"" + rt + "worksheet\" Target=\"worksheets/sheet1.xml\"/>";
  const std::string sheet2 =
      "<Relationship Id=\"rId6\" Type=\"" + rt + "worksheet\" Target=\"worksheets/sheet2.xml\"/>";
  // Sheets start at rId5 whether or not shared strings are written: without them, rId4 simply does
  // not appear.
  EXPECT_EQ(WorkbookRelationshipsPart(OneSheet(true)), head + sst + sheet1 + "</Relationships>");
  TPackageInfo two = OneSheet(false);
  two.Sheets.push_back({u"Other", TPackageSheetState::pssVisible});
  EXPECT_EQ(WorkbookRelationshipsPart(two), head + sheet1 + sheet2 + "</Relationships>");
}

TEST(PackageParts, WorkbookPart) {
  // The head ends inside the open workbookPr element, so the flags of each case go between it and
  // defaultThemeVersion.
  const std::string head = kDecl + "<workbook xmlns=\"" + kOoxml +
                           "spreadsheetml/2006/main\" xmlns:r=\"" + kOoxml +
                           "officeDocument/2006/relationships\"><fileVersion appName=\"xl\" "
                           "lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4506\"/><workbookPr ";
  const std::string tail =
      "</sheets><definedNames></definedNames><calcPr calcId=\"125725\" /></workbook>";
  // In the baseline, no date1904, no codeName and no bookViews are written; sheetId counts from 1
  // while r:id starts at rId5.
  EXPECT_EQ(WorkbookPart(OneSheet(true)),
            head +
                "defaultThemeVersion=\"124226\" /><sheets><sheet name=\"Sheet1\" sheetId=\"1\" "
                "r:id=\"rId5\"/>" +
                tail);

  TPackageInfo info = OneSheet(false);
  info.Use1904DateSystem = true;
  info.WorkbookCodeName = u"Code\"&\nBook";
  info.OpenSheetIndex = 1;
  info.Sheets = {{u"1234567890123456789012345678901234567890", TPackageSheetState::pssHidden},
                 {u"R&D <x>", TPackageSheetState::pssVeryHidden}};
  // The code name escapes the quote and ampersand but keeps its newline raw. OpenSheetIndex
  // becomes activeTab. The 40-character title is cut to 31 characters. In the sheet name, & and <
  // are escaped but > is not. Both hidden states are written as state.
  EXPECT_EQ(WorkbookPart(info),
            head +
                "date1904=\"1\" codeName=\"Code&quot;&amp;\nBook\" defaultThemeVersion=\"124226\" "
                "/><bookViews><workbookView activeTab=\"1\"/></bookViews><sheets>"
                "<sheet name=\"1234567890123456789012345678901\" sheetId=\"1\" state=\"hidden\" "
                "r:id=\"rId5\"/><sheet name=\"R&amp;D &lt;x>\" sheetId=\"2\" "
                "state=\"veryHidden\" r:id=\"rId6\"/>" +
                tail);
}

// Thirty 'a' units are followed by the emoji's two UTF-16 units at positions 30 and 31. A 31-unit
// cut would split the pair, so the name stops at 30 units and drops the emoji and "xyz".
TEST(PackageParts, SheetNameKeepsSurrogatePairsWhole) {
  std::u16string title(30, u'a');
  title += u"\U0001F600xyz";
  EXPECT_EQ(SheetNameOfTitle(title), std::u16string(30, u'a'));
  EXPECT_EQ(SheetNameOfTitle(u"short"), u"short");
}

TEST(PackageParts, DocumentProperties) {
  TPackageInfo info = OneSheet(false);
  // With an empty author and title, all five elements are still written, each empty.
  EXPECT_EQ(CorePropertiesPart(info),
            kDecl + "<cp:coreProperties xmlns:cp=\"" + kOoxml +
                "package/2006/metadata/core-properties\" "
                "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
                "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:creator></dc:creator>"
                "<dc:description></dc:description><cp:keywords></cp:keywords>"
                "<dc:subject></dc:subject><dc:title></dc:title></cp:coreProperties>");
  // In element text, CR and LF become character references and apostrophes become &apos;, unlike
  // the code name attribute, whose newline stays raw.
  info.Author = u"A\r\nB & 'C'";
  info.Title = U16("Tabellé <1>");
  std::string core = CorePropertiesPart(info);
  EXPECT_NE(core.find("<dc:creator>A&#xD;&#xA;B &amp; &apos;C&apos;</dc:creator>"),
            std::string::npos);
  // The é is written as the UTF-8 bytes C3 A9, and > is escaped as &gt; here, though not in a
  // sheet name.
  EXPECT_NE(core.find("<dc:title>Tabell\xC3\xA9 &lt;1&gt;</dc:title>"), std::string::npos);

  // Only the application name and version come from the info.
  EXPECT_EQ(AppPropertiesPart(info),
            kDecl + "<Properties xmlns=\"" + kOoxml +
                "officeDocument/2006/extended-properties\" xmlns:vt=\"" + kOoxml +
                "officeDocument/2006/docPropsVTypes\"><Application>Microsoft Excel</Application>"
                "<AppVersion>12.000</AppVersion></Properties>");
}

TEST(PackageParts, ThemeIsOneFixedLine) {
  std::string theme = ThemePart();
  EXPECT_EQ(theme.rfind(kDecl + "<a:theme xmlns:a=\"" + kOoxml +
                            "drawingml/2006/main\" name=\"Quorvel-Design\"><a:themeElements>"
                            "<a:clrScheme name=\"Quorvel\"><a:dk1>",
                        0),
            0u);
  const std::string end =
      "</a:fmtScheme></a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:theme>";
  EXPECT_EQ(theme.substr(theme.size() - end.size()), end);
  // The search starts after the declaration, so its own CRLF does not count: the whole theme is a
  // single line.
  EXPECT_EQ(theme.find('\n', kDecl.size()), std::string::npos);
  // One sample from the middle, so that a change inside the fixed text is caught, not only at its
  // ends.
  EXPECT_NE(theme.find("<a:fillToRect l=\"50000\" t=\"-80000\" r=\"50000\" b=\"180000\"/>"),
            std::string::npos);
}
