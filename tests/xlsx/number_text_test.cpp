#include "xlsx/number_text.h"

#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace tabulon::xlsx;

TEST(NumberText, WritesFifteenDigitsFixedOrWithExponent) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {5, "5"},
      {-7, "-7"},
      {2.5, "2.5"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.333333333333333"},
      {123456789012.0, "123456789012"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E15"},
      {1.5e15, "1.5E15"},
      {1e20, "1E20"},
      {-1e20, "-1E20"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {1.5e-5, "1.5E-5"},
      {-1.25e-7, "-1.25E-7"},
      {1e-100, "1E-100"},
      {1e300, "1E300"},
      {12.75, "12.75"},
      {80.0 / 7.0, "11.4285714285714"},
      {0.30000000000000004, "0.3"},
      {9999999999999999.0, "1E16"},
      {1234.5678, "1234.5678"},
      {1.2345678901234567e308, "1.23456789012346E308"},
      {1.79769313486231e308, "1.79769313486231E308"},
      // 15 digits would round past the largest double: the shortest exact digits instead.
      {std::numeric_limits<double>::max(), "1.7976931348623157E308"},
      {-std::numeric_limits<double>::max(), "-1.7976931348623157E308"},
      {std::nextafter(std::numeric_limits<double>::max(), 0.0), "1.7976931348623155E308"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

// Values of one or two decimals have a short way to their text: it must be the 15-digit text,
// for them and for the doubles beside them, which are no such decimals.
TEST(NumberText, DecimalsOfTwoPlacesGiveTheirFifteenDigitText) {
  uint64_t state = 12345;
  const auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 11;
  };
  for (int i = 0; i < 200000; ++i) {
    // Hundredths of every size up to 10^15, so that values near 10^13 and 0.01 come up too.
    const int64_t limit = int64_t{1} << (next() % 50 + 1);
    const auto hundredths =
        static_cast<int64_t>(next() % static_cast<uint64_t>(limit)) * (next() % 2 == 0 ? 1 : -1);
    const double decimal = static_cast<double>(hundredths) / 100;
    for (const double v : {decimal, std::nextafter(decimal, 1e300), std::nextafter(decimal, -1e300),
                           decimal * 10, static_cast<double>(hundredths) / 1000}) {
      if (v == 0 || std::fabs(v) < 1e-4 || std::fabs(v) >= 1e15) continue;  // exponent forms
      ASSERT_EQ(NumberText(v), tabulon::platform::FormatG15(v)) << hundredths;
    }
  }
}

// A reader takes a number text past the largest double as infinity: none may be written so.
TEST(NumberText, TextsNextToTheLargestDoubleReadBackFinite) {
  double value = std::numeric_limits<double>::max();
  for (int step = 0; step < 200; ++step, value = std::nextafter(value, 0.0)) {
    for (const double v : {value, -value}) {
      const std::string text = NumberText(v);
      const double back = std::strtod(text.c_str(), nullptr);
      EXPECT_TRUE(std::isfinite(back)) << text;
      EXPECT_NEAR(back / v, 1.0, 1e-14) << text;
    }
  }
}

TEST(NumberText, WidthHeightAndMarginTexts) {
  EXPECT_EQ(WidthText(80, 7), "11.4285714285714");
  EXPECT_EQ(WidthText(100, 7), "14.2857142857143");
  EXPECT_EQ(WidthText(60, 7), "8.57142857142857");
  EXPECT_EQ(WidthText(120, 7), "17.1428571428571");
  EXPECT_EQ(WidthText(2000, 7), "255.99609375");  // capped
  EXPECT_EQ(WidthText(-5, 7), "0");
  EXPECT_EQ(WidthText(80, 8), "10");
  EXPECT_EQ(HeightText(17), "12.75");
  EXPECT_EQ(HeightText(28), "21");
  EXPECT_EQ(InchesText(2.0), "0.78740157480315");
  EXPECT_EQ(InchesText(1.0), "0.393700787401575");
  EXPECT_EQ(InchesText(0), "0");
}

TEST(CellReference, ColumnLettersAndRowNumbers) {
  struct Case {
    int col;
    int row;
    const char* ref;
  } cases[] = {
      {0, 0, "A1"},   {25, 9, "Z10"},  {26, 0, "AA1"},   {51, 0, "AZ1"},
      {52, 0, "BA1"}, {701, 0, "ZZ1"}, {702, 0, "AAA1"}, {16383, 1048575, "XFD1048576"},
  };
  for (const auto& c : cases) {
    std::string ref;
    AppendCellReference(c.col, c.row, ref);
    EXPECT_EQ(ref, c.ref);
  }
}
