/*
 * Tests the in-memory XML tree: building nodes, attributes and text, creating paths on demand, and
 * editing children. It also checks serialising the tree as UTF-8 bytes, a UTF-16 string or a
 * stream under the document's writer settings.
 */
#include "xlsx/xml/xml_document.h"

#include <gtest/gtest.h>

#include <string>

using namespace tabulon;
using namespace tabulon::xml;

namespace {

// A small style-sheet-like tree.
void Fill(TXMLDocument& aDoc) {
  TXMLNode* root = aDoc.DocumentElement();
  root->SetAttribute(u"xmlns", u"urn:x");
  TXMLNode* fonts = root->SelectNodeCreate(u"fonts");
  fonts->SetAttribute(u"count", u"0");
  TXMLNode* font = fonts->AddChild(u"font");
  // SelectNodeCreate returns the named child and creates it when absent, so a later call for the
  // same name or path finds this node.
  font->SelectNodeCreate(u"sz")->SetAttribute(u"val", u"10");
  font->SelectNodeCreate(u"name")->SetAttribute(u"val", u"Arial & Co");
  fonts->SetAttribute(u"count", u"1");                                     // replaced in place
  root->SelectNodeCreate(u"fonts/font/sz")->SetAttribute(u"extra", u"1");  // reuses the path
  root->AddChild(u"title")->SetText(u"a\r\nb");
}

}  // namespace

TEST(XmlDocument, SerialisesOnOneLineWithDefaults) {
  TXMLDocument doc(u"styleSheet", true);
  Fill(doc);
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>"
      "<styleSheet xmlns=\"urn:x\"><fonts count=\"1\"><font><sz val=\"10\" extra=\"1\"/>"
      "<name val=\"Arial &amp; Co\"/></font></fonts><title>a\r\nb</title></styleSheet>";
  EXPECT_EQ(doc.XML_UTF8(), body);  // no mark, line break CR LF

  // SaveToStream adds the UTF-8 mark and writes the title's CR LF as LF, while XML_UTF8 has no
  // mark and keeps CR LF.
  platform::TMemoryStream out;
  doc.SaveToStream(out);
  std::string lf = body;
  lf.replace(lf.find("a\r\nb"), 4, "a\nb");
  EXPECT_EQ(out.ToString(), "\xEF\xBB\xBF" + lf);

  const std::u16string utf16 = doc.XML();
  EXPECT_EQ(utf16.substr(0, 6), u"<?xml ");
  // The body is ASCII only, so its UTF-16 length equals its byte count.
  EXPECT_EQ(utf16.size(), body.size());
}

TEST(XmlDocument, TreeOperations) {
  TXMLDocument doc(u"root");
  TXMLNode* root = doc.DocumentElement();
  TXMLNode* b = root->AddChild(u"b");
  root->InsertBefore(TXMLDocument::CreateElement(u"a"), b);
  TXMLNode* marker = root->AddChild(u"data");
  marker->SetText(u"{marker}");
  EXPECT_EQ(root->ChildCount(), 3);
  EXPECT_EQ(root->Child(0)->NodeName(), u"a");
  // RemoveChild hands back ownership of the detached node. A second call for the same pointer
  // finds nothing and returns null.
  std::unique_ptr<TXMLNode> removed = root->RemoveChild(b);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(root->RemoveChild(b), nullptr);
  EXPECT_EQ(root->ChildCount(), 2);
  // The root's text is that of its data child, as a holds none.
  EXPECT_EQ(root->Text(), u"{marker}");
  EXPECT_EQ(doc.XML_UTF8(), "<root><a/><data>{marker}</data></root>");

  // Indentation uses two spaces and LF, and an element holding only text stays on one line.
  doc.WriterSettings().fIndentType = TXMLIndentType::itIndent;
  doc.WriterSettings().fAddLineBreakOnFileEnd = true;
  doc.WriterSettings().fWriteBOM = false;
  platform::TMemoryStream out;
  doc.SaveToStream(out);
  EXPECT_EQ(out.ToString(), "<root>\n  <a/>\n  <data>{marker}</data>\n</root>\n");
}
