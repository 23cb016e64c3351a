/*
 * Tests reading a graph node's kind. The kind is not a nested object but the other keys of the
 * node object itself, and the "kind" tag selects it, given either as a word or as a position. Each
 * helper wraps the given keys into a node with a fixed id and reads a whole GraphNode, so these
 * tests exercise the flattened path exactly as the graph reads it. The first test covers each of
 * the seventeen kinds with its fields. The second covers faults in the tag itself, and the third
 * faults inside each kind's fields, including which fault is reported when several are present.
 */
#include "model/node_kind.h"

#include <string>

#include <gtest/gtest.h>

#include "json_test_support.h"
#include "model/node_graph.h"

namespace velto::model {
namespace {

using testing::Case;

// Node kinds are read the way they arrive: as the other keys of a node object.
std::string node(std::string_view kind_keys) {
  // The id is fixed, so every case meets the node's own required field and the outcome depends
  // only on the kind keys.
  std::string text = R"({"id":"n")";
  // Without this check an empty argument would leave a trailing comma and the text would not
  // parse. With an empty argument the result is {"id":"n"}, which the missing-kind rows use.
  if (!kind_keys.empty()) {
    text += ',';
    text += kind_keys;
  }
  text += '}';
  return text;
}

// Returns only the kind part of the read node, for inputs expected to read successfully.
NodeKind kind_of(std::string_view kind_keys) { return testing::read_ok<GraphNode>(node(kind_keys)).kind; }

// Gives the reader's message for a node built from these keys; elsewhere in these tests a
// successful read yields "ok".
std::string message(std::string_view kind_keys) { return testing::read_message<GraphNode>(node(kind_keys)); }

// The expected-word text of every unknown-kind message. Its order is the kinds' position order, so
// "kind":0 is math and "kind":16 is output, as the by-position rows rely on.
constexpr std::string_view kKindWords =
    "one of `math`, `vectorMath`, `noise`, `fbm`, `inputTime`, `inputUv`, `inputParameter`, "
    "`inputTrack`, `inputAudio`, `colorRamp`, `combineRgb`, `mix`, `rgbCurve`, `separateRgb`, "
    "`combineVector`, `separateVector`, `output`";

TEST(NodeKind, ReadsEveryKindWithItsFields) {
  using K = NodeKind;
  // The default of an inputParameter may be in object or array form, and its type need not match
  // valueType. A float default written [0,1] is the array form of position 0 with payload 1. Color
  // stops and curve points take both the keyed object and the two-element array, and a mix op
  // takes the one-entry map form. Keys of other kinds, and a differently cased "Kind", are ignored
  // rather than refused.
  const struct {
    std::string keys;
    NodeKind expected;
  } cases[] = {
      {R"("kind":"math","op":"sqrt")", {K::Math{MathOp::Sqrt}}},
      {R"("kind":"vectorMath","op":"cross","dim":"three")",
       {K::VectorMath{VectorMathOp::Cross, VectorDim::Three}}},
      {R"("kind":"noise","basis":"simplex","dim":"three")", {K::Noise{NoiseBasis::Simplex, NoiseDim::Three}}},
      {R"("kind":"fbm","basis":"perlin","dim":"two")", {K::Fbm{NoiseBasis::Perlin, NoiseDim::Two}}},
      {R"("kind":"inputTime")", {K::InputTime{}}},
      {R"("kind":"inputUv")", {K::InputUv{}}},
      {R"("kind":"inputParameter","valueType":"color","default":{"type":"color","value":[1,0,0,1]},)"
       R"("min":0,"max":1)",
       {K::InputParameter{SocketType::Color, {ParamValueType::Color, {1, 0, 0, 1}}, 0.0, 1.0}}},
      // The value's type is not tied to valueType; min and max may be absent or null.
      {R"("kind":"inputParameter","valueType":"texture2d","default":["vec2",[1,2]],"max":null)",
       {K::InputParameter{SocketType::Texture2d, {ParamValueType::Vec2, {1, 2}}, {}, {}}}},
      {R"("kind":"inputParameter","valueType":"float","default":[0,1],"min":-2,"max":5)",
       {K::InputParameter{SocketType::Float, {ParamValueType::Float, {1}}, -2.0, 5.0}}},
      {R"("kind":"inputTrack","slotName":"self","filter":"nearest","wrap":"mirror")",
       {K::InputTrack{"self", TextureFilter::Nearest, TextureWrap::Mirror}}},
      {R"("kind":"inputAudio","trackId":"")", {K::InputAudio{""}}},
      {R"("kind":"colorRamp","interpolation":"constant","stops":[])", {K::ColorRamp{RampInterpolation::Constant, {}}}},
      {R"("kind":"colorRamp","interpolation":"linear","stops":[[1,[0,0,0,1]],{"position":0,"color":[1,1,1,1]}])",
       {K::ColorRamp{RampInterpolation::Linear, {{1.0, {0, 0, 0, 1}}, {0.0, {1, 1, 1, 1}}}}}},
      {R"("kind":"combineRgb")", {K::CombineRgb{}}},
      {R"("kind":"mix","op":"screen")", {K::Mix{MixOp::Screen}}},
      {R"("kind":"mix","op":{"screen":{}})", {K::Mix{MixOp::Screen}}},
      {R"("kind":"rgbCurve","points":[[0,0],{"x":1,"y":0.5}])", {K::RgbCurve{{{0, 0}, {1, 0.5}}}}},
      {R"("kind":"separateRgb")", {K::SeparateRgb{}}},
      {R"("kind":"combineVector","dim":"four")", {K::CombineVector{VectorDim::Four}}},
      {R"("kind":"separateVector","dim":"two")", {K::SeparateVector{VectorDim::Two}}},
      {R"("kind":"output")", {K::Output{}}},
      // By position; other kinds' keys and unknown keys are never looked at.
      {R"("kind":0,"op":"add")", {K::Math{MathOp::Add}}},
      {R"("kind":3,"basis":"perlin","dim":"three")", {K::Fbm{NoiseBasis::Perlin, NoiseDim::Three}}},
      {R"("kind":16)", {K::Output{}}},
      {R"("kind":"output","op":"add","dim":7,"stops":null)", {K::Output{}}},
      {R"("kind":"inputTime","trackId":5)", {K::InputTime{}}},
      {R"("kind":"math","op":"add","dim":"bogus","Kind":"x")", {K::Math{MathOp::Add}}},
  };
  for (const auto& c : cases) {
    // Reading by position and reading by name must land on the same alternative with the same
    // fields.
    const NodeKind kind = kind_of(c.keys);
    EXPECT_EQ(kind, c.expected) << c.keys;
    // word() is compared as well, so a kind chosen by number reports the same word as the expected
    // kind.
    EXPECT_EQ(kind.word(), c.expected.word()) << c.keys;
  }
}

TEST(NodeKind, TagRejections) {
  // The tag must be spelled exactly "kind" and be a word or an integer from 0 to 16. A negative
  // integer, a float, a boolean, null, an array or a map is a type fault. An integer of 17 or
  // more, even 2^64−1, is a value fault that names the range. Unlike plain word enums, the tag
  // refuses the one-entry map form.
  const Case cases[] = {
      {R"("op":"add")", "missing field `kind`"},
      {"", "missing field `kind`"},
      {R"("Kind":"math","op":"add")", "missing field `kind`"},
      {R"("kind":"Math","op":"add")", "unknown variant `Math`, expected " + std::string(kKindWords)},
      {R"("kind":17)", "invalid value: integer `17`, expected variant index 0 <= i < 17"},
      {R"("kind":18446744073709551615)",
       "invalid value: integer `18446744073709551615`, expected variant index 0 <= i < 17"},
      {R"("kind":-1)", "invalid type: integer `-1`, expected variant identifier"},
      {R"("kind":0.0,"op":"add")", "invalid type: floating point `0.0`, expected variant identifier"},
      {R"("kind":true)", "invalid type: boolean `true`, expected variant identifier"},
      {R"("kind":null)", "invalid type: null, expected variant identifier"},
      {R"("kind":["math"])", "invalid type: sequence, expected variant identifier"},
      {R"("kind":{"math":null})", "invalid type: map, expected variant identifier"},
      // A bad tag wins over bad fields, whichever sorts first.
      {R"("kind":"bogus","op":"bad")", "unknown variant `bogus`, expected " + std::string(kKindWords)},
      {R"("kind":"bogus","basis":7)", "unknown variant `bogus`, expected " + std::string(kKindWords)},
  };
  // Each row goes through the same node wrapper as the success test, so every fault comes from the
  // node reader, not from malformed JSON.
  for (const auto& c : cases) EXPECT_EQ(message(c.text), c.expected) << c.text;
}

TEST(NodeKind, FieldRejections) {
  // Each kind reports its own missing or malformed fields. When several present values are bad,
  // keys are judged in sorted order, so "dim" comes before "op". A present faulty value is
  // reported before any missing key: the row with only a bad max fails on max even though
  // valueType and default are absent. In the array form, a short stop is reported with the
  // struct's arity and a long one with the element count.
  const Case cases[] = {
      {R"("kind":"math")", "missing field `op`"},
      {R"("kind":"math","op":"Add")",
       "unknown variant `Add`, expected one of `add`, `subtract`, `multiply`, `divide`, `sin`, `cos`, "
       "`pow`, `clamp`, `mix`, `min`, `max`, `absolute`, `floor`, `fract`, `sqrt`, `modulo`"},
      {R"("kind":"vectorMath","op":"sqrt")",
       "unknown variant `sqrt`, expected one of `add`, `subtract`, `multiply`, `divide`, `dot`, "
       "`cross`, `mix`, `min`, `max`, `clamp`, `normalize`, `length`, `distance`"},
      // Both words bad: "dim" sorts before "op".
      {R"("kind":"vectorMath","op":"bad","dim":"bad")",
       "unknown variant `bad`, expected one of `two`, `three`, `four`"},
      {R"("kind":"vectorMath","op":"add")", "missing field `dim`"},
      {R"("kind":"noise","basis":"perlin","dim":"four")", "unknown variant `four`, expected `two` or `three`"},
      {R"("kind":"fbm","dim":"two")", "missing field `basis`"},
      {R"("kind":"inputParameter")", "missing field `valueType`"},
      {R"("kind":"inputParameter","valueType":"float")", "missing field `default`"},
      {R"("kind":"inputParameter","valueType":"float","default":{"type":"float","value":0},"min":true)",
       "invalid type: boolean `true`, expected f64"},
      {R"("kind":"inputParameter","valueType":"float","default":0.5)",
       "invalid type: floating point `0.5`, expected adjacently tagged enum ParamValue"},
      {R"("kind":"inputParameter","valueType":"float","default":null)",
       "invalid type: null, expected adjacently tagged enum ParamValue"},
      // A faulty value comes before a missing key.
      {R"("kind":"inputParameter","max":"1")", R"(invalid type: string "1", expected f64)"},
      {R"("kind":"inputTrack","slotName":"self")", "missing field `filter`"},
      {R"("kind":"inputTrack","filter":"linear","wrap":"repeat")", "missing field `slotName`"},
      {R"("kind":"inputTrack","slotName":"self","filter":"linear")", "missing field `wrap`"},
      {R"("kind":"inputAudio","trackId":null)", "invalid type: null, expected a string"},
      {R"("kind":"inputAudio")", "missing field `trackId`"},
      {R"("kind":"colorRamp","interpolation":"linear","stops":null)", "invalid type: null, expected a sequence"},
      {R"("kind":"colorRamp","interpolation":"linear","stops":[[0.5]])",
       "invalid length 1, expected struct ColorStop with 2 elements"},
      {R"("kind":"colorRamp","interpolation":"linear","stops":[[0.5,[1,0,0,1],9]])",
       "invalid length 3, expected 2 elements in sequence"},
      {R"("kind":"colorRamp","stops":[])", "missing field `interpolation`"},
      {R"("kind":"rgbCurve","points":[null])", "invalid type: null, expected struct CurvePoint"},
      {R"("kind":"rgbCurve","points":{})", "invalid type: map, expected a sequence"},
      {R"("kind":"mix","op":{"screen":1})", "invalid type: integer `1`, expected unit"},
      {R"("kind":"combineVector","dim":2)", "invalid type: integer `2`, expected string or map"},
      {R"("kind":"separateVector")", "missing field `dim`"},
  };
  for (const auto& c : cases) EXPECT_EQ(message(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace velto::model
