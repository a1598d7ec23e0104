/*
 * Tests the text-to-number conversions on UTF-16 input and the 15-digit float formatting.
 * TryStrToInt and TryStrToFloat report failure without throwing, while StrToInt and StrToFloat
 * throw EConvertError. The FormatG15 tests show that the text normally has 15 significant digits,
 * and that for the few doubles where G15Overflows holds, a longer text is used so the value reads
 * back finite.
 */
#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/errors.h"

using namespace tabulon::platform;

// Leading spaces are allowed but a leading tab is not, and nothing may follow the digits. Both "$"
// and "0x" mark hexadecimal, and a sign may come before "$".
TEST(IntegerConversion, AcceptsTheWholeTextForms) {
  struct Case {
    std::u16string text;
    bool ok;
    int32_t value;
  } cases[] = {
      {u"12", true, 12},
      {u"  -7", true, -7},
      {u"+3", true, 3},
      {u"$FF", true, 255},
      {u"0x1f", true, 31},
      {u"-$10", true, -16},
      {u"2147483647", true, 2147483647},
      {u"-2147483648", true, INT32_MIN},
      {u"2147483648", false, 0},
      {u"12 ", false, 0},
      {u"12.5", false, 0},
      {u"", false, 0},
      {u" ", false, 0},
      {u"-", false, 0},
      {u"0x", false, 0},
      {u"1e3", false, 0},
      {u"\t1", false, 0},
  };
  for (const auto& c : cases) {
    int32_t v = 0;
    // The failure message narrows each UTF-16 unit to a char, which is readable for these ASCII
    // cases.
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << std::string(c.text.begin(), c.text.end());
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
  int64_t big;
  // The most negative 64-bit value parses, but its magnitude written as a positive number is out
  // of range.
  EXPECT_TRUE(TryStrToInt64(u"-9223372036854775808", big));
  EXPECT_EQ(big, INT64_MIN);
  EXPECT_FALSE(TryStrToInt64(u"9223372036854775808", big));
  EXPECT_THROW(StrToInt(u"abc"), EConvertError);
  // Called a second time to check the exception's message text, which quotes the input.
  try {
    StrToInt(u"abc");
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
}

// The decimal separator is given per call, so "2,5" is accepted only with ',' and "2.5" only with
// '.'. Unlike the integer form, surrounding spaces and a bare trailing separator are accepted.
TEST(FloatConversion, FollowsTheGrammarWithTheGivenSeparator) {
  struct Case {
    std::u16string text;
    char16_t sep;
    bool ok;
    double value;
  } cases[] = {
      {u"2.5", u'.', true, 2.5},    {u" 2. ", u'.', true, 2.0},  {u".5", u'.', true, 0.5},
      {u"-1e3", u'.', true, -1000}, {u"1E-2", u'.', true, 0.01}, {u"+7", u'.', true, 7},
      {u"2,5", u',', true, 2.5},    {u"2.5", u',', false, 0},    {u"2,5", u'.', false, 0},
      {u".", u'.', false, 0},       {u"1e", u'.', false, 0},     {u"inf", u'.', false, 0},
      {u"nan", u'.', false, 0},     {u"0x10", u'.', false, 0},   {u"1e400", u'.', false, 0},
      {u"", u'.', false, 0},        {u"1e-400", u'.', true, 0},
  };
  for (const auto& c : cases) {
    double v = -1;
    EXPECT_EQ(TryStrToFloat(c.text, v, c.sep), c.ok) << std::string(c.text.begin(), c.text.end());
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value);
    }
  }
  EXPECT_THROW(StrToFloat(u"x", u'.'), EConvertError);
}

// Exponents have a sign and at least two digits (1.5e-05). Values past 15 digits round, so
// 123456789012345678 becomes 1.23456789012346e+17.
TEST(FormatG15, MatchesTheCRuntimeText) {
  EXPECT_EQ(FormatG15(1000), "1000");
  EXPECT_EQ(FormatG15(0.1), "0.1");
  EXPECT_EQ(FormatG15(1e20), "1e+20");
  EXPECT_EQ(FormatG15(1.5e-5), "1.5e-05");
  EXPECT_EQ(FormatG15(-2.5), "-2.5");
  EXPECT_EQ(FormatG15(123456789012345678.0), "1.23456789012346e+17");
  EXPECT_EQ(FormatG15(1.2345678901234567e308), "1.23456789012346e+308");
}

// Walking down from the largest double: every text converts back to a finite value, the
// 15-digit form stays wherever it does, and the rest read back exactly.
TEST(FormatG15, TextsNextToTheLargestDoubleReadBackFinite) {
  const double largest = std::numeric_limits<double>::max();
  // The largest double needs 17 digits here, because its 15-digit rounding, 1.79769313486232e+308,
  // would read back past the double range.
  EXPECT_EQ(FormatG15(largest), "1.7976931348623157e+308");
  EXPECT_EQ(FormatG15(-largest), "-1.7976931348623157e+308");
  // The value that the 15-digit text ends in does not overflow, and infinity counts as not
  // overflowing either.
  EXPECT_FALSE(G15Overflows(1.79769313486231e308));
  EXPECT_FALSE(G15Overflows(std::numeric_limits<double>::infinity()));
  int shortest = 0;
  double value = largest;
  // Walks 50 doubles down from the largest, one representable step at a time, checking each value
  // and its negation.
  for (int step = 0; step < 50; ++step, value = std::nextafter(value, 0.0)) {
    for (const double v : {value, -value}) {
      const std::string text = FormatG15(v);
      SCOPED_TRACE(text);
      double back = 0;
      ASSERT_TRUE(TryStrToFloat(std::u16string(text.begin(), text.end()), back));
      EXPECT_TRUE(std::isfinite(back));
      // Values flagged as overflowing get a longer text that must read back exactly. All the
      // others keep the 15-digit text, whose prefix is checked.
      if (G15Overflows(v)) {
        EXPECT_EQ(back, v);
        ++shortest;
      } else {
        const std::string fifteen = v < 0 ? "-1.79769313486231" : "1.79769313486231";
        EXPECT_EQ(text.substr(0, fifteen.size()), fifteen);
      }
    }
  }
  // Exactly the four largest doubles of each sign round up past the range.
  EXPECT_EQ(shortest, 2 * 4);
}
