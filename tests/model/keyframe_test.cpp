// Keyframes and transforms, read as they arrive: inside a clip, from buffered content.

#include "model/keyframe.h"

#include <gtest/gtest.h>

#include "json_test_support.h"
#include "model/clip.h"
#include "model/transform.h"

namespace velto::model {
namespace {

using testing::Case;
using testing::parse;
using testing::read_message;

// A video clip with the given "keyframes" value, or "transform" value.
std::string clip_with(const std::string& key, const std::string& value) {
  // Fills the other clip fields with fixed values so that the cases pass or fail on `key` alone.
  // `value` is spliced in raw, so it must itself be JSON text.
  return R"({"type":"video","id":"c","assetId":"a","name":"n","inPoint":0,"outPoint":1,"groupId":0,)"
         R"("startFrame":0,"speed":1,")" + key + R"(":)" + value + "}";
}

// Returns "ok" or the read error, the form that the Case tables compare against.
std::string clip_message(const std::string& key, const std::string& value) {
  return read_message<Clip>(clip_with(key, value));
}

TEST(Keyframes, ReadsMapsListsAndForms) {
  // Keyframes come either as objects with named fields or as [frame, value, interpolation]
  // triples. Interpolation may be a bare word or a single-key map whose value is null or empty,
  // and a negative frame is accepted.
  const auto clip = read_clip(parse(clip_with(
      "keyframes", R"({"x":[{"frame":10,"value":0.5,"interpolation":"linear","selected":true},[-3,2,"hold"],)"
                   R"({"frame":5,"value":1,"interpolation":{"easeOut":null}}],"opacity":[],"custom":[[0,0,{"easeIn":{}}]]})")));
  ASSERT_TRUE(clip.ok()) << clip.error();
  const KeyframeMap& keys = clip_base(*clip).keyframes;
  ASSERT_EQ(keys.size(), 3u);
  const KeyframeList& x = keys.at("x");
  ASSERT_EQ(x.size(), 3u);
  EXPECT_EQ(x[0], (Keyframe{10, 0.5, KeyframeInterpolation::Linear}));
  EXPECT_EQ(x[1], (Keyframe{-3, 2.0, KeyframeInterpolation::Hold}));
  EXPECT_EQ(x[2], (Keyframe{5, 1.0, KeyframeInterpolation::EaseOut}));  // kept in the order written
  EXPECT_TRUE(keys.at("opacity").empty());
  EXPECT_EQ(keys.at("custom")[0].interpolation, KeyframeInterpolation::EaseIn);
}

TEST(Keyframes, Rejections) {
  // A frame must be an integer that fits i64. A fraction point or an exponent rejects even 10, and
  // 9223372036854775808 is one past the i64 maximum. Interpolation words are case-sensitive
  // camelCase, and a map form needs exactly one key with a unit value.
  const Case cases[] = {
      {R"({"x":[{"frame":10.5,"value":0,"interpolation":"hold"}]})", "invalid type: floating point `10.5`, expected i64"},
      {R"({"x":[{"frame":10.0,"value":0,"interpolation":"hold"}]})", "invalid type: floating point `10.0`, expected i64"},
      {R"({"x":[{"frame":1e1,"value":0,"interpolation":"hold"}]})", "invalid type: floating point `10.0`, expected i64"},
      {R"({"x":[{"frame":9223372036854775807,"value":0,"interpolation":"hold"}]})", "ok"},
      {R"({"x":[{"frame":9223372036854775808,"value":0,"interpolation":"hold"}]})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"x":[{"frame":null,"value":0,"interpolation":"hold"}]})", "invalid type: null, expected i64"},
      {R"({"x":[{"frame":1,"value":0}]})", "missing field `interpolation`"},
      {R"({"x":[{"interpolation":"hold"}]})", "missing field `frame`"},
      {R"({"x":[{"frame":true}]})", "invalid type: boolean `true`, expected i64"},
      {R"({"x":[{"frame":1,"value":"1","interpolation":"hold"}]})", R"(invalid type: string "1", expected f64)"},
      {R"({"x":[{"frame":1,"value":1,"interpolation":"Hold"}]})",
       "unknown variant `Hold`, expected one of `hold`, `linear`, `easeIn`, `easeOut`, `easeInOut`"},
      {R"({"x":[{"frame":1,"value":1,"interpolation":"ease-in"}]})",
       "unknown variant `ease-in`, expected one of `hold`, `linear`, `easeIn`, `easeOut`, `easeInOut`"},
      {R"({"x":[{"frame":1,"value":1,"interpolation":{}}]})", "invalid value: map, expected map with a single key"},
      {R"({"x":[{"frame":1,"value":1,"interpolation":{"hold":1}}]})", "invalid type: integer `1`, expected unit"},
      {R"({"x":[{"frame":1,"value":1,"interpolation":2}]})", "invalid type: integer `2`, expected string or map"},
      {R"({"x":[[0,1]]})", "invalid length 2, expected struct Keyframe with 3 elements"},
      {R"({"x":[[0,1,"hold",7]]})", "invalid length 4, expected 3 elements in sequence"},
      {R"({"x":[null]})", "invalid type: null, expected struct Keyframe"},
      {R"({"x":null})", "invalid type: null, expected a sequence"},
      {"null", "invalid type: null, expected a map"},
      {"[]", "invalid type: sequence, expected a map"},
      // The fault of the property whose name sorts first is reported.
      {R"({"x":[null],"opacity":[5]})", "invalid type: integer `5`, expected struct Keyframe"},
  };
  // clip_message places each text as the clip's "keyframes" value, so a top-level null or [] is
  // judged as the keyframe map itself.
  for (const auto& c : cases) EXPECT_EQ(clip_message("keyframes", c.text), c.expected) << c.text;
}

TEST(Transform, ReadsAndRejects) {
  // A transform is [x, y, scaleX, scaleY, rotation, opacity] or an object with those keys. Values
  // such as rotation 720 or opacity 1.5 are kept as given, and the extra key "z" is ignored.
  const auto clip = read_clip(parse(clip_with("transform", "[0,0,1,1,0,1]")));
  ASSERT_TRUE(clip.ok()) << clip.error();
  EXPECT_EQ(std::get<VideoClip>(clip->record).transform, (Transform{0, 0, 1, 1, 0, 1}));
  const auto object = read_clip(parse(clip_with(
      "transform", R"({"x":-10,"y":2.5,"scaleX":-1,"scaleY":3,"rotation":720,"opacity":1.5,"z":"?"})")));
  ASSERT_TRUE(object.ok()) << object.error();
  EXPECT_EQ(std::get<VideoClip>(object->record).transform, (Transform{-10, 2.5, -1, 3, 720, 1.5}));

  // A null transform is accepted. Objects lacking a key are rejected, and so are arrays of five or
  // seven items.
  const Case cases[] = {
      {"null", "ok"},
      {R"({"x":0,"y":0,"scaleX":1,"scaleY":1,"rotation":0})", "missing field `opacity`"},
      {R"({"y":0})", "missing field `x`"},
      {R"({"x":true})", "invalid type: boolean `true`, expected f64"},
      {"[0,0,1,1,0]", "invalid length 5, expected struct Transform with 6 elements"},
      {"[0,0,1,1,0,1,0]", "invalid length 7, expected 6 elements in sequence"},
      {"5", "invalid type: integer `5`, expected struct Transform"},
  };
  for (const auto& c : cases) EXPECT_EQ(clip_message("transform", c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace velto::model
