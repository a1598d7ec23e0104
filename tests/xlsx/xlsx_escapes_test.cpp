/*
 * Checks the SpreadsheetML escapes against tables of input and expected output, printing each
 * failing input as UTF-8. It covers cell text, shared string items wrapped in a t element, and
 * document property values.
 */
#include "xlsx/xlsx_escapes.h"

#include <gtest/gtest.h>

#include "platform/text.h"

using namespace tabulon;
using namespace tabulon::xlsx;

TEST(XlsxEscapes, CellText) {
  struct Case {
    std::u16string_view text;
    std::u16string_view escaped;
  };
  // Only _x, then four hex digits of either case, then _ counts as an existing reference, and its
  // underscore is written as _x005F_. The strings _X0041_, _x12_ and _x004G_ stay as they are.
  const Case cases[] = {
      {u"a\u0007b", u"a_x0007_b"},
      {u"\u0001\u001F", u"_x0001__x001F_"},
      {u"_x0041_", u"_x005F_x0041_"},
      {u"_xab12_ _x12_ _X0041_ _x004G_", u"_x005F_xab12_ _x12_ _X0041_ _x004G_"},
      // Every CR as a reference: XML readers turn a raw CR or CR LF into LF.
      {u"a\r\nb", u"a&#xD;\nb"},
      {u"a\r", u"a&#xD;"},
      {u"a\rb", u"a&#xD;b"},
      {u"\r\r\n\n", u"&#xD;&#xD;\n\n"},
      {u"\t\n", u"\t\n"},
      {u"a&b<c>d\"e'", u"a&amp;b&lt;c>d\"e'"},
      {u"x]]>y]>", u"x]]&gt;y]>"},
      {u"\uFFFE\uFFFF\u4E2D", u"_xFFFE__xFFFF_\u4E2D"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XLSXCellTextEscape(c.text), c.escaped) << platform::U8(c.text);
  }
}

TEST(XlsxEscapes, SharedStringItemKeepsWhiteSpaceWhenNeeded) {
  struct Case {
    std::u16string_view text;
    std::u16string_view item;
  };
  // xml:space="preserve" is added for doubled spaces, for white space or a CR at either end, and
  // for a space after a line break. It is not added for one inner space or an inner CR.
  const Case cases[] = {
      {u"a  b", u"<t xml:space=\"preserve\">a  b</t>"},
      {u"a<b", u"<t>a&lt;b</t>"},
      {u"end ", u"<t xml:space=\"preserve\">end </t>"},
      {u"\tstart", u"<t xml:space=\"preserve\">\tstart</t>"},
      {u"a\r\nb", u"<t>a&#xD;\nb</t>"},
      {u"a\r\n b", u"<t xml:space=\"preserve\">a&#xD;\n b</t>"},
      {u"a\rb", u"<t>a&#xD;b</t>"},
      {u"a\r", u"<t xml:space=\"preserve\">a&#xD;</t>"},
      {u"a b", u"<t>a b</t>"},
      {u"bell\u0007", u"<t>bell_x0007_</t>"},
      {u"", u"<t></t>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XLSXSharedStringItem(c.text), c.item) << platform::U8(c.text);
  }
}

TEST(XlsxEscapes, Property) {
  // With the flag set, CR and LF become references; without it they pass unchanged, while all five
  // markup characters are escaped either way.
  EXPECT_EQ(XLSXPropertyEscape(u"&<>'\"\r\n", false), u"&amp;&lt;&gt;&apos;&quot;\r\n");
  EXPECT_EQ(XLSXPropertyEscape(u"a\r\nb", true), u"a&#xD;&#xA;b");
}
