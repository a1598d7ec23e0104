/*
 * Tests the streaming XML writer directly. Two helpers run a write sequence on a UTF-8 writer
 * without a byte order mark, tune its settings first if asked, and return the bytes. The tests
 * cover escaping of text and attribute values under each line-break and entity setting, and strict
 * mode's refusals with their exact messages. They also cover elements, declaration, CDATA,
 * comments, processing instructions, entity and raw text, indentation, and character references in
 * a single-byte encoding.
 */
#include "xlsx/xml/xml_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/text.h"
#include "xlsx/xml/xml_errors.h"

using namespace tabulon;
using namespace tabulon::xml;

namespace {

// Runs `aWrite` on a writer (UTF-8, no mark) tuned by `tune` and returns the bytes.
std::string Written(const std::function<void(TXMLWriter&)>& aWrite,
                    const std::function<void(TCustomXMLWriterSettings&)>& aTune = {}) {
  platform::TMemoryStream out;
  {
    // The writer is destroyed before the stream is read, so whatever it still holds is written
    // out. Settings are tuned before InitStream.
    TXMLWriter w;
    w.SetWriteBOM(false);
    if (aTune) aTune(w.WriterSettings());
    w.InitStream(out);
    aWrite(w);
  }
  return out.ToString();
}

std::string TextOut(std::u16string_view aText, void (*aTune)(TCustomXMLWriterSettings&) = nullptr) {
  return Written([&](TXMLWriter& w) { w.Text(aText, false); },
                 aTune ? std::function<void(TCustomXMLWriterSettings&)>(aTune) : nullptr);
}

std::string AttrOut(std::u16string_view aValue,
                    void (*aTune)(TCustomXMLWriterSettings&) = nullptr) {
  return Written(
      [aValue](TXMLWriter& w) {
        w.OpenElement(u"e");
        w.Attribute(u"a", aValue);
        w.FinishOpenElementClose();
      },
      aTune ? std::function<void(TCustomXMLWriterSettings&)>(aTune) : nullptr);
}

}  // namespace

TEST(XmlWriter, EscapesTextAndAttributeValues) {
  struct Case {
    std::u16string_view value;
    void (*tune)(TCustomXMLWriterSettings&);
    const char* text;
    const char* attribute;
  };
  auto no_gt = [](TCustomXMLWriterSettings& s) { s.fUseGreaterThanEntity = false; };
  auto quotes = [](TCustomXMLWriterSettings& s) { s.fEscapeQuotes = true; };
  auto crlf = [](TCustomXMLWriterSettings& s) { s.fLineBreak = TXMLLineBreak::lbCRLF; };
  auto cr = [](TCustomXMLWriterSettings& s) { s.fLineBreak = TXMLLineBreak::lbCR; };
  // lbDoNotProcess leaves LF alone but still writes a CR in text as &#xD;, since an XML reader
  // would otherwise turn it into LF.
  auto raw = [](TCustomXMLWriterSettings& s) { s.fLineBreak = TXMLLineBreak::lbDoNotProcess; };
  // Without these entities, a tab or break in an attribute is written raw, though CR LF still
  // becomes LF.
  auto no_entities = [](TCustomXMLWriterSettings& s) { s.fUseTabCRLFEntitiesInAttributes = false; };
  // Non-strict mode writes U+0001 and U+FFFF as they are instead of refusing them.
  auto lax = [](TCustomXMLWriterSettings& s) { s.fStrictXML = false; };
  // By default > becomes &gt;, quotes are escaped only in attributes, and a tab becomes &#9; in
  // attributes. Every kind of break becomes LF in text and &#xA; in attributes.
  const Case cases[] = {
      {u"a<b&c\"d'e>f", nullptr, "a&lt;b&amp;c\"d'e&gt;f", "<e a=\"a&lt;b&amp;c&quot;d'e&gt;f\"/>"},
      {u"x>y", no_gt, "x>y", "<e a=\"x>y\"/>"},
      {u"'\"", quotes, "&apos;&quot;", "<e a=\"&apos;&quot;\"/>"},
      {u"\t", nullptr, "\t", "<e a=\"&#9;\"/>"},
      {u"\t", no_entities, "\t", "<e a=\"\t\"/>"},
      // CR LF, lone CR, lone LF: one break each in the configured form.
      {u"a\r\nb\rc\nd", nullptr, "a\nb\nc\nd", "<e a=\"a&#xA;b&#xA;c&#xA;d\"/>"},
      {u"a\r\nb\rc\nd", crlf, "a\r\nb\r\nc\r\nd", "<e a=\"a&#xD;&#xA;b&#xD;&#xA;c&#xD;&#xA;d\"/>"},
      {u"a\r\nb\rc\nd", cr, "a\rb\rc\rd", "<e a=\"a&#xD;b&#xD;c&#xD;d\"/>"},
      {u"a\r\nb\nc", raw, "a&#xD;\nb\nc", "<e a=\"a&#xD;&#xA;b&#xA;c\"/>"},
      {u"a\r\nb", no_entities, "a\nb", "<e a=\"a\nb\"/>"},
      {u"\u0001\uFFFF", lax, "\x01\xEF\xBF\xBF", "<e a=\"\x01\xEF\xBF\xBF\"/>"},
      {u"\u4E2D\U0001F600", nullptr, "\xE4\xB8\xAD\xF0\x9F\x98\x80",
       "<e a=\"\xE4\xB8\xAD\xF0\x9F\x98\x80\"/>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextOut(c.value, c.tune), c.text) << platform::U8(c.value);
    EXPECT_EQ(AttrOut(c.value, c.tune), c.attribute) << platform::U8(c.value);
  }
}

TEST(XmlWriter, StrictModeRefusesWithExactMessages) {
  struct Case {
    std::function<void(TXMLWriter&)> action;
    const char* message;
  };
  // Strict mode refuses names that are empty or start with a digit, a space in an attribute name,
  // ]]> in CDATA, and -- or a final - in a comment. It also refuses a target starting with -, ?>
  // in instruction content and ; in an entity name. Each message quotes the offending value in
  // UTF-8.
  const Case cases[] = {
      {[](TXMLWriter& w) { w.Text(u"ab\u0001c"); },
       "\"ab\x01"
       "c\" is not a valid text."},
      {[](TXMLWriter& w) {
         w.OpenElement(u"e");
         w.Attribute(u"a", u"\uFFFE");
       },
       "\"\xEF\xBF\xBE\" is not a valid text."},
      {[](TXMLWriter& w) { w.OpenElement(u"1st"); }, "\"1st\" is not a valid element name."},
      {[](TXMLWriter& w) { w.OpenElement(u""); }, "\"\" is not a valid element name."},
      {[](TXMLWriter& w) {
         w.OpenElement(u"e");
         w.Attribute(u"a b", u"v");
       },
       "\"a b\" is not a valid attribute name."},
      {[](TXMLWriter& w) { w.CData(u"x]]>y"); }, "\"x]]>y\" is not a valid CData text."},
      {[](TXMLWriter& w) { w.Comment(u"a--b"); }, "\"a--b\" is not a valid comment text."},
      {[](TXMLWriter& w) { w.Comment(u"a-"); }, "\"a-\" is not a valid comment text."},
      {[](TXMLWriter& w) { w.ProcessingInstruction(u"-pi", u""); },
       "\"-pi\" is not a valid processing instruction target."},
      {[](TXMLWriter& w) { w.ProcessingInstruction(u"pi", u"a?>"); },
       "\"a?>\" is not a valid processing instruction content."},
      {[](TXMLWriter& w) { w.EntityReference(u"a;b"); }, "\"a;b\" is not a valid entity."},
      {[](TXMLWriter& w) {
         // stFinishClose has already written <e/>, so changing the indent level afterwards is
         // refused.
         w.OpenElement(u"e", TXMLWriterElementMode::stFinishClose);
         w.SetDefaultIndentLevel(1);
       },
       "You can't set the IndentLevel after something has been already written to the document."},
  };
  for (const Case& c : cases) {
    platform::TMemoryStream out;
    TXMLWriter w(out);
    try {
      c.action(w);
      ADD_FAILURE() << "no exception for: " << c.message;
    } catch (const EXmlWriterException& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // The part before the invalid character has been written.
  EXPECT_EQ(Written([](TXMLWriter& w) {
              try {
                w.Text(u"ok\u0002");
              } catch (const EXmlWriterInvalidString&) {
              }
            }),
            "ok");
  // Names may use the non-ASCII letters of XML 1.0 but no surrogates.
  EXPECT_TRUE(IsValidXMLName(u"\u00E9l\u00E9ment:x-1.\u00B7"));
  EXPECT_FALSE(IsValidXMLName(u"a\xD800\xDC00"));
}

TEST(XmlWriter, ElementsDeclarationAndOtherNodes) {
  const std::string out = Written([](TXMLWriter& w) {
    // The third argument gives standalone="yes"; XMLDeclaration() without arguments omits
    // standalone, as IndentsWhenAsked shows.
    w.XMLDeclaration(true, u"1.0", u"yes");
    // stFinish ends the start tag and leaves the element open for content, and stFinishClose
    // writes an empty element. OpenElementR with FinishOpenElement keeps the tag open so
    // attributes can be added in between.
    w.OpenElement(u"root", TXMLWriterElementMode::stFinish);
    w.OpenElement(u"empty", TXMLWriterElementMode::stFinishClose);
    TXMLWriterElement element;
    w.OpenElementR(u"c", element);
    w.Attribute(u"r", u"A1");
    w.FinishOpenElement(element);
    w.CData(u"<raw>");
    w.Comment(u"note");
    w.ProcessingInstruction(u"pi", u"data");
    w.EntityReference(u"amp");
    // RawText is copied into the output without escaping.
    w.RawText(u"<v>1</v>");
    w.CloseElement(element);
    w.CloseElement(u"root");
  });
  EXPECT_EQ(out,
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><root><empty/>"
            "<c r=\"A1\"><![CDATA[<raw>]]><!--note--><?pi data?>&amp;<v>1</v></c></root>");
}

TEST(XmlWriter, IndentsWhenAsked) {
  const std::string out = Written(
      [](TXMLWriter& w) {
        w.XMLDeclaration();
        w.OpenElement(u"a", TXMLWriterElementMode::stFinish);
        w.OpenElement(u"b", TXMLWriterElementMode::stFinish);
        w.Text(u"t", false);
        w.CloseElement(u"b", false);
        // b holds text and stays on one line, and nothing follows </a> since no end-of-file break
        // is asked for.
        w.OpenElement(u"c", TXMLWriterElementMode::stFinishClose);
        w.CloseElement(u"a");
      },
      [](TCustomXMLWriterSettings& s) { s.fIndentType = TXMLIndentType::itIndent; });
  EXPECT_EQ(out, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a>\n  <b>t</b>\n  <c/>\n</a>");
}

// A single-byte encoding writes what it cannot hold as character references.
TEST(XmlWriter, SingleByteEncodingUsesCharacterReferences) {
  platform::TMemoryStream out;
  {
    TXMLWriter w;
    w.SetEncoding(TEncoding(1252));
    w.InitStream(out);
    // An empty standalone argument leaves the attribute out, and the declaration names the code
    // page as windows-1252.
    w.XMLDeclaration(true, u"1.0", u"");
    w.OpenElement(u"e", TXMLWriterElementMode::stFinish);
    // U+00E9 and U+20AC fit code page 1252 as E9 and 80. U+6F22 and the surrogate pair do not, so
    // each becomes one decimal reference: 28450 and 128512.
    w.Text(u"\u00E9\u20AC\u6F22\U0001F600", false);
    // CDATA cannot hold a reference, so the section is closed before U+6F22 and a new one is
    // opened after it.
    w.CData(u"x\u6F22y");
    w.CloseElement(u"e", false);
  }
  EXPECT_EQ(out.ToString(),
            "<?xml version=\"1.0\" encoding=\"windows-1252\"?><e>\xE9\x80&#28450;&#128512;"
            "<![CDATA[x]]>&#28450;<![CDATA[y]]></e>");
}
