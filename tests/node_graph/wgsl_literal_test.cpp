/*
 * Checks how numeric constants become WGSL text. f32_literal rounds a double to the nearest float
 * and writes that float's full decimal digits, always with a fractional part, or writes an
 * ng_f32_bits call for infinities and NaN. wgsl_literal writes one component as a bare scalar and
 * two to four as a vecN<f32>. sanitize_ident turns each character other than an ASCII letter or
 * digit into one underscore, so a multibyte character becomes a single underscore.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "rework/node_graph_codegen/sanitize_ident.h"
#include "rework/node_graph_codegen/wgsl_literal.h"

namespace velto::node_graph_codegen {
namespace {

TEST(WgslLiteral, OneComponent) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double float_max = std::numeric_limits<float>::max();
  // Doubles from this value up round to float infinity, while the double just below it still
  // rounds down to the float maximum, as the cases near the end show.
  const double overflow = 340282356779733661637539395458142568448.0;  // halfway to 2^128
  struct Case {
    double value;
    const char* text;
  };
  // Each case pairs a double with the exact text expected, running from signed zero through
  // rounding and subnormals to the overflow boundary and the non-finite values.
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {2.0, "2.0"},
      {-3.0, "-3.0"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {1e-6, "0.000001"},
      {1.0 / 3.0, "0.33333334"},
      {0.1 + 0.2, "0.3"},  // the double's excess is below the float's precision
      {123.456, "123.456"},
      {-0.75, "-0.75"},
      {16777217.0, "16777216.0"},  // ties to even
      {1e30, "1000000015047466219876688855040.0"},  // exact digits of the whole float
      {1.4e-45, "0.000000000000000000000000000000000000000000001"},  // smallest subnormal
      {float_max, "340282346638528859811704183484516925440.0"},
      {float_max * (1.0 + 1e-12), "340282346638528859811704183484516925440.0"},
      {std::nextafter(overflow, 0.0), "340282346638528859811704183484516925440.0"},
      // WGSL has no literal for these, and rejects constant expressions that yield them.
      {overflow, "ng_f32_bits(0x7f800000u)"},
      {1e300, "ng_f32_bits(0x7f800000u)"},
      {-1e300, "ng_f32_bits(0xff800000u)"},
      {std::numeric_limits<double>::infinity(), "ng_f32_bits(0x7f800000u)"},
      {nan, "ng_f32_bits(0x7fc00000u)"},
      {-nan, "ng_f32_bits(0x7fc00000u)"},
  };
  for (const Case& c : cases) {
    // Streaming the double into the failure message shows which case failed.
    EXPECT_EQ(f32_literal(c.value), c.text) << "for " << c.value;
  }
}

TEST(WgslLiteral, VectorsAndBadCounts) {
  // A single component comes out as a bare scalar, not a one-component vector.
  EXPECT_EQ(*wgsl_literal(Constant{1.0}), "1.0");
  EXPECT_EQ(*wgsl_literal(Constant{1.0, 0.5}), "vec2<f32>(1.0, 0.5)");
  EXPECT_EQ(*wgsl_literal(Constant{0, 0, 0}), "vec3<f32>(0.0, 0.0, 0.0)");
  // Each component goes through the same f32 conversion, so an out-of-range component still
  // becomes the infinity bit pattern inside the vector.
  EXPECT_EQ(*wgsl_literal(Constant{1, -2, 0.25, 1e300}), "vec4<f32>(1.0, -2.0, 0.25, ng_f32_bits(0x7f800000u))");
  // An empty constant yields an error result rather than text, and the message names the count it
  // got.
  auto empty = wgsl_literal(Constant{});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(),
            "internal error: entered unreachable code: socket component counts are always 1..=4, got 0");
}

TEST(SanitizeIdent, EveryCharacterOtherThanAsciiLetterOrDigitBecomesOneUnderscore) {
  struct Case {
    const char* id;
    const char* ident;
  };
  const Case cases[] = {
      {"Node42", "Node42"},
      {"a-1", "a_1"},
      {"a_1", "a_1"},
      {"3f2c1e9a-77b0-4c1e-9d7e-0d5d8f6a2b11", "3f2c1e9a_77b0_4c1e_9d7e_0d5d8f6a2b11"},
      {"a b.c", "a_b_c"},
      {"\xC3\xA9t\xC3\xA9", "_t_"},               // two-byte letters
      {"\xE6\x97\xA5\xE6\x9C\xAC", "__"},           // three-byte letters
      {"\xF0\x9F\x98\x80x", "_x"},                  // a four-byte character
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_ident(c.id), c.ident) << c.id;
}

}  // namespace
}  // namespace velto::node_graph_codegen
