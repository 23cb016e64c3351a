/*
 * Tests reading ParamValue, an adjacently tagged value whose "type" names the shape and whose
 * "value" holds the numbers, together with the small ColorStop and CurvePoint records. Every read
 * here goes through buffered content, which is why the object form's tag takes a one-entry map
 * with an empty-object payload. ParamValue reads from an object with type and value keys in any
 * order, or from a two-element array of tag and payload. The result is compared as a type plus a
 * four-slot array whose unused slots are zero.
 */
#include "model/param_value.h"

#include <string>

#include <gtest/gtest.h>

#include "json_test_support.h"

namespace velto::model {
namespace {

using testing::Case;

// Both helpers fix the source to Buffered, so every case in this file is read the same way.
template <class T>
std::string message(std::string_view text) {
  return testing::read_message<T>(text, Source::Buffered);
}

template <class T>
T read(std::string_view text) {
  return testing::read_ok<T>(text, Source::Buffered);
}

// Builds the expected value. Aggregate initialisation zero-fills the slots not given, so {0.5,
// 0.25} stands for 0.5, 0.25, 0, 0.
ParamValue param(ParamValueType type, std::array<double, 4> value) { return ParamValue{type, value}; }

TEST(ParamValue, ReadsBothFormsAndEveryVariant) {
  using T = ParamValueType;
  // Extra keys such as "label" are skipped. In the array form the tag may be a position: [1,[...]]
  // is vec2 and [4,[...]] is color. A float payload is a bare number, as [0,7] shows.
  const struct {
    std::string text;
    ParamValue expected;
  } cases[] = {
      {R"({"type":"float","value":1})", param(T::Float, {1.0})},
      {R"({"type":"float","value":-3})", param(T::Float, {-3.0})},
      {R"({"type":"float","value":0,"label":"gain"})", param(T::Float, {0.0})},
      {R"({"value":[0.5,0.25],"type":"vec2"})", param(T::Vec2, {0.5, 0.25})},
      {R"({"type":"vec3","value":[1,2,3]})", param(T::Vec3, {1, 2, 3})},
      {R"({"type":"vec4","value":[1,0,0,1]})", param(T::Vec4, {1, 0, 0, 1})},
      {R"({"type":"color","value":[1,0,0,1]})", param(T::Color, {1, 0, 0, 1})},
      {R"({"type":{"color":null},"value":[0,0,0,1]})", param(T::Color, {0, 0, 0, 1})},
      {R"({"type":{"color":{}},"value":[0,0,0,1]})", param(T::Color, {0, 0, 0, 1})},
      {R"(["vec2",[0.5,0.25]])", param(T::Vec2, {0.5, 0.25})},
      {R"([1,[0.5,0.25]])", param(T::Vec2, {0.5, 0.25})},
      {R"([0,7])", param(T::Float, {7.0})},
      {R"([4,[1,1,1,1]])", param(T::Color, {1, 1, 1, 1})},
  };
  for (const auto& c : cases) EXPECT_EQ(read<ParamValue>(c.text), c.expected) << c.text;
}

TEST(ParamValue, Rejections) {
  // There are only five words here. texture2d is not among them, so that row fails on the tag
  // before its payload is looked at.
  constexpr std::string_view kWords = "one of `float`, `vec2`, `vec3`, `vec4`, `color`";
  // Payload length faults have two texts: too short says "an array of length N", too long says "N
  // elements in sequence". A wrong element type is reported on the element. In the array form, []
  // and ["float"] fail as a whole enum, while ["float",1,2] fails on the count.
  const Case cases[] = {
      // Keys: the tag is judged before the payload, whatever their order.
      {R"({"type":"vec2"})", "missing field `value`"},
      {R"({"value":1})", "missing field `type`"},
      {"{}", "missing field `type`"},
      {R"({"Type":"float","value":1})", "missing field `type`"},
      {R"({"type":"Float","value":1})", "unknown variant `Float`, expected " + std::string(kWords)},
      {R"({"type":"texture2d","value":"gain"})",
       "unknown variant `texture2d`, expected " + std::string(kWords)},
      {R"({"type":"Float"})", "unknown variant `Float`, expected " + std::string(kWords)},
      // The tag of the object form: a word, or a one-entry map with a unit payload.
      {R"({"type":1,"value":[0,0]})", "invalid type: integer `1`, expected string or map"},
      {R"({"type":null,"value":0})", "invalid type: null, expected string or map"},
      {R"({"type":{"color":1},"value":[0,0,0,1]})", "invalid type: integer `1`, expected unit"},
      {R"({"type":{},"value":0})", "invalid value: map, expected map with a single key"},
      // Payloads.
      {R"({"type":"float","value":null})", "invalid type: null, expected f64"},
      {R"({"type":"float","value":[0.5]})", "invalid type: sequence, expected f64"},
      {R"({"type":"vec2","value":[1]})", "invalid length 1, expected an array of length 2"},
      {R"({"type":"vec3","value":[]})", "invalid length 0, expected an array of length 3"},
      {R"({"type":"color","value":[1,0,0]})", "invalid length 3, expected an array of length 4"},
      {R"({"type":"vec2","value":[1,2,3]})", "invalid length 3, expected 2 elements in sequence"},
      {R"({"type":"vec4","value":[1,2,3,4,true]})", "invalid length 5, expected 4 elements in sequence"},
      {R"({"type":"vec3","value":[1,true,3]})", "invalid type: boolean `true`, expected f64"},
      {R"({"type":"vec2","value":{"x":1,"y":2}})", "invalid type: map, expected an array of length 2"},
      // The array form: the tag is a word or a position, never a one-entry map.
      {R"(["Float",1])", "unknown variant `Float`, expected " + std::string(kWords)},
      {"[5,0]", "invalid value: integer `5`, expected variant index 0 <= i < 5"},
      {"[-1,0]", "invalid type: integer `-1`, expected variant identifier"},
      {"[1.0,[0,0]]", "invalid type: floating point `1.0`, expected variant identifier"},
      {R"([{"float":null},0])", "invalid type: map, expected variant identifier"},
      {"[]", "invalid length 0, expected adjacently tagged enum ParamValue"},
      {R"(["float"])", "invalid length 1, expected adjacently tagged enum ParamValue"},
      {R"(["float",1,2])", "invalid length 3, expected 2 elements in sequence"},
      {R"(["vec2",[1],2])", "invalid length 1, expected an array of length 2"},
      // Any other value.
      {"0.5", "invalid type: floating point `0.5`, expected adjacently tagged enum ParamValue"},
      {"null", "invalid type: null, expected adjacently tagged enum ParamValue"},
      {R"("float")", R"(invalid type: string "float", expected adjacently tagged enum ParamValue)"},
  };
  for (const auto& c : cases) EXPECT_EQ(message<ParamValue>(c.text), c.expected) << c.text;
}

TEST(ColorStopAndCurvePoint, ReadAsHeld) {
  // Both records read from a keyed object or from a two-element array in field order: position
  // then color, x then y.
  EXPECT_EQ(read<ColorStop>(R"({"position":0.5,"color":[1,0,0,1]})"), (ColorStop{0.5, {1, 0, 0, 1}}));
  EXPECT_EQ(read<ColorStop>(R"([0.5,[1,0,0,1]])"), (ColorStop{0.5, {1, 0, 0, 1}}));
  // Nothing is clamped.
  EXPECT_EQ(read<ColorStop>(R"({"position":1.5,"color":[2,-1,0,7]})"), (ColorStop{1.5, {2, -1, 0, 7}}));
  EXPECT_EQ(read<CurvePoint>(R"({"x":0,"y":1})"), (CurvePoint{0.0, 1.0}));
  EXPECT_EQ(read<CurvePoint>(R"([0,1])"), (CurvePoint{0.0, 1.0}));
  // Keys may come in any order, and unknown keys are skipped.
  EXPECT_EQ(read<CurvePoint>(R"({"y":-2,"x":3.5,"z":"skipped"})"), (CurvePoint{3.5, -2.0}));
}

TEST(ColorStopAndCurvePoint, Rejections) {
  // Missing fields are named in declaration order, position before color, so an empty object names
  // position.
  const Case stops[] = {
      {R"({"position":0.5})", "missing field `color`"},
      {R"({"color":[1,0,0,1]})", "missing field `position`"},
      {"{}", "missing field `position`"},
      // "color" sorts first, so its fault is the one reported.
      {R"({"position":true,"color":5})", "invalid type: integer `5`, expected an array of length 4"},
      {"[0.5]", "invalid length 1, expected struct ColorStop with 2 elements"},
      {R"([0.5,[1,0,0,1],9])", "invalid length 3, expected 2 elements in sequence"},
      {"7", "invalid type: integer `7`, expected struct ColorStop"},
      {R"({"position":"0","color":[1,0,0,1]})", R"(invalid type: string "0", expected f64)"},
  };
  for (const auto& c : stops) EXPECT_EQ(message<ColorStop>(c.text), c.expected) << c.text;

  // The rows mirror those for stops: a one-element array names the struct and its arity, and a
  // three-element one names the expected count.
  const Case points[] = {
      {R"({"x":0})", "missing field `y`"},
      {R"({"y":1})", "missing field `x`"},
      {"[0]", "invalid length 1, expected struct CurvePoint with 2 elements"},
      {"[0,1,2]", "invalid length 3, expected 2 elements in sequence"},
      {"null", "invalid type: null, expected struct CurvePoint"},
  };
  for (const auto& c : points) EXPECT_EQ(message<CurvePoint>(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace velto::model
