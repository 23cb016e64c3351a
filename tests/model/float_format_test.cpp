/*
 * Checks format_float's text for doubles. The cases expect the shortest digits that read back to
 * the same value, and they stay in plain form from 1e-5 up to below 1e16, with ".0" added to whole
 * values. Values outside that range use exponent form. NaN and the infinities get names, and
 * append_float adds to text already present.
 */
#include "model/float_format.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace velto::model {
namespace {

TEST(FormatFloat, ShortestDigitsInPlainOrExponentNotation) {
  // Each row pairs a double with its exact expected text. The literal 9007199254740993.0 is past
  // 2^53, so it rounds to 9007199254740992 before format_float sees it, which gives the expected
  // digits.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {2.0, "2.0"},
      {-1.5, "-1.5"},
      {0.8, "0.8"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1234.5, "1234.5"},
      {1000.0, "1000.0"},
      {1920.0, "1920.0"},
      {29.97, "29.97"},
      {44.1, "44.1"},
      {1e-5, "0.00001"},
      {1.5e-5, "0.000015"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {-2.5e-9, "-2.5e-9"},
      {1e15, "1000000000000000.0"},
      {1.25e15, "1250000000000000.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {1e16, "1e+16"},
      {1e20, "1e+20"},
      {1.5e20, "1.5e+20"},
      {2.5e20, "2.5e+20"},
      {-1e100, "-1e+100"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {123456789012345.6, "123456789012345.6"},
  };
  // The streamed text names the failing row, since the loop reports no index.
  for (const auto& c : cases) EXPECT_EQ(format_float(c.value), c.text) << c.text;
}

TEST(FormatFloat, NonFiniteValuesHaveNames) {
  EXPECT_EQ(format_float(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(format_float(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(format_float(-std::numeric_limits<double>::infinity()), "-inf");
}

// The prefix "x=" must survive, so append_float only adds to the end.
TEST(FormatFloat, AppendKeepsWhatIsThere) {
  std::string text = "x=";
  append_float(text, 0.5);
  EXPECT_EQ(text, "x=0.5");
}

}  // namespace
}  // namespace velto::model
