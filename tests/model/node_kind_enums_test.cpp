/*
 * Checks how the node-kind enumerations read from JSON. Each one accepts its own lowercase words,
 * either as a bare string or as a one-entry map whose payload is a unit, and yields the word's
 * position in its word list. The table test pins the exact rejection messages for wrong words,
 * wrong map shapes and non-string values. The second test walks every word list against its enum,
 * so the order of a list and the declaration order of its enum must agree.
 */
#include "model/node_kind_enums.h"

#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "json_test_support.h"

namespace velto::model {
namespace {

using testing::read_message;

// Reads `text` as the enumeration E from buffered content; the byte value, or the message.
template <class E>
std::string read_enum_text(std::string_view text) {
  // Success and failure are flattened into one string so that a single table can compare both.
  // Source::Buffered is what lets the map form take an empty object as its payload, as the
  // "screen":{} row relies on.
  const auto result = read_as<E>(testing::parse(text), Source::Buffered);
  // The cast is needed because std::to_string takes no scoped enumeration; MathOp::Sqrt, for
  // example, gives "14".
  return result.ok() ? std::to_string(static_cast<unsigned>(*result)) : result.error();
}

// One row of the table. The reader is bound to a particular enumeration, so rows of different enum
// types can share one array.
struct EnumCase {
  std::function<std::string(std::string_view)> read;
  std::string text;
  std::string expected;  // the byte value in digits, or the message
};

TEST(NodeKindEnums, WordsAndForms) {
  // Words must match exactly: "Add" and " linear" fail. The same word can mean different positions
  // in different lists: "mix" is 8 in MathOp but 6 in VectorMathOp, and "four" is refused by
  // NoiseDim but is position 2 of VectorDim. Messages list two words as "`a` or `b`" and longer
  // lists as "one of".
  const EnumCase cases[] = {
      // Each list stands alone.
      {read_enum_text<MathOp>, R"("sqrt")", "14"},
      {read_enum_text<VectorMathOp>, R"("sqrt")",
       "unknown variant `sqrt`, expected one of `add`, `subtract`, `multiply`, `divide`, `dot`, "
       "`cross`, `mix`, `min`, `max`, `clamp`, `normalize`, `length`, `distance`"},
      {read_enum_text<MathOp>, R"("Add")",
       "unknown variant `Add`, expected one of `add`, `subtract`, `multiply`, `divide`, `sin`, "
       "`cos`, `pow`, `clamp`, `mix`, `min`, `max`, `absolute`, `floor`, `fract`, `sqrt`, `modulo`"},
      {read_enum_text<MathOp>, R"("modulo")", "15"},
      {read_enum_text<MathOp>, R"("mix")", "8"},
      {read_enum_text<VectorMathOp>, R"("mix")", "6"},
      {read_enum_text<VectorMathOp>, R"("clamp")", "9"},
      {read_enum_text<VectorMathOp>, R"("distance")", "12"},
      {read_enum_text<MixOp>, R"("mix")", "0"},
      {read_enum_text<MixOp>, R"("add")", "1"},
      {read_enum_text<MixOp>, R"("subtract")", "3"},
      {read_enum_text<MixOp>, R"("difference")", "8"},
      {read_enum_text<TextureWrap>, R"("clamp")", "1"},
      {read_enum_text<TextureFilter>, R"(" linear")",
       "unknown variant ` linear`, expected `linear` or `nearest`"},
      {read_enum_text<RampInterpolation>, R"("")",
       "unknown variant ``, expected `linear` or `constant`"},
      {read_enum_text<RampInterpolation>, R"("constant")", "1"},
      {read_enum_text<NoiseDim>, R"("four")", "unknown variant `four`, expected `two` or `three`"},
      {read_enum_text<VectorDim>, R"("four")", "2"},
      {read_enum_text<NoiseBasis>, R"("simplex")", "1"},
      {read_enum_text<SocketType>, R"("texture2D")",
       "unknown variant `texture2D`, expected one of `float`, `vec2`, `vec3`, `vec4`, `color`, "
       "`texture2d`"},
      {read_enum_text<SocketType>, R"("texture2d")", "5"},
      // The one-entry map form: null or (buffered content) an empty object as the payload.
      {read_enum_text<MixOp>, R"({"screen":null})", "4"},
      {read_enum_text<MixOp>, R"({"screen":{}})", "4"},
      {read_enum_text<MixOp>, R"({"screen":1})", "invalid type: integer `1`, expected unit"},
      {read_enum_text<MixOp>, R"({"screen":{"k":1}})", "invalid type: map, expected unit"},
      {read_enum_text<MixOp>, R"({"screen":[]})", "invalid type: sequence, expected unit"},
      {read_enum_text<MathOp>, "{}", "invalid value: map, expected map with a single key"},
      {read_enum_text<MathOp>, R"({"sin":null,"cos":null})",
       "invalid value: map, expected map with a single key"},
      // The word is judged before its payload.
      {read_enum_text<TextureWrap>, R"({"bogus":5})",
       "unknown variant `bogus`, expected one of `repeat`, `clamp`, `mirror`"},
      // A number never selects a word.
      {read_enum_text<VectorDim>, "2", "invalid type: integer `2`, expected string or map"},
      {read_enum_text<VectorDim>, "null", "invalid type: null, expected string or map"},
      {read_enum_text<VectorDim>, "true", "invalid type: boolean `true`, expected string or map"},
      {read_enum_text<MathOp>, R"(["add"])", "invalid type: sequence, expected string or map"},
      {read_enum_text<MathOp>, "1.0", "invalid type: floating point `1.0`, expected string or map"},
  };
  // The streamed text names the failing row, since the expected text alone may not identify it.
  for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.expected) << c.text;
}

TEST(NodeKindEnums, EveryWordReadsAsItsPosition) {
  // The tag argument only carries the enum type into the generic lambda; its value is never used.
  const auto check = [](auto tag, const auto& words) {
    using E = decltype(tag);
    for (std::size_t i = 0; i < words.size(); ++i) {
      // Each word is wrapped in quotes so it parses as a JSON string. Word i must read back as i,
      // which ties each list's order to its enum's declaration order.
      const std::string text = "\"" + std::string(words[i]) + "\"";
      EXPECT_EQ(read_enum_text<E>(text), std::to_string(i)) << text;
    }
  };
  check(MathOp{}, kMathOpWords);
  check(VectorMathOp{}, kVectorMathOpWords);
  check(VectorDim{}, kVectorDimWords);
  check(NoiseBasis{}, kNoiseBasisWords);
  check(NoiseDim{}, kNoiseDimWords);
  check(SocketType{}, kSocketTypeWords);
  check(TextureFilter{}, kTextureFilterWords);
  check(TextureWrap{}, kTextureWrapWords);
  check(MixOp{}, kMixOpWords);
  check(RampInterpolation{}, kRampInterpolationWords);
  // Pins four enumerator values at compile time; the table above expects these same numbers.
  static_assert(static_cast<int>(MathOp::Modulo) == 15 && static_cast<int>(VectorMathOp::Distance) == 12 &&
                static_cast<int>(MixOp::Difference) == 8 && static_cast<int>(SocketType::Texture2d) == 5);
}

}  // namespace
}  // namespace velto::model
