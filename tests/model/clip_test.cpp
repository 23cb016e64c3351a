/*
 * Tests read_clip, which turns a JSON object into a tagged clip whose "type" key picks one of five
 * kinds and whose record is a VideoClip, AudioClip or ImageClip holding a shared ClipBase. The
 * helper clip builds an object from a kind tag, the fixed base keys in kBase and optional extra
 * members, so each case changes only the part under test. Rejection cases compare exact error
 * texts, so they also fix which fault is reported first when an object has several.
 */
#include "model/clip.h"

#include <gtest/gtest.h>

#include "json_test_support.h"

namespace velto::model {
namespace {

using testing::Case;
using testing::parse;
using testing::read_message;

// Shared keys with an empty keyframes map and groupId 0, so a read base equals
// ClipBase{"c1","a1","Shot",0.0,120.0,{},0}.
constexpr std::string_view kBase =
    R"("id":"c1","assetId":"a1","name":"Shot","inPoint":0,"outPoint":120,"keyframes":{},"groupId":0)";

// A clip object of the given type with the base keys and `extra` (a JSON member list, may be empty).
std::string clip(std::string_view type, std::string_view extra) {
  // The tag goes first, then the base keys; clip("image","") gives
  // {"type":"image","id":"c1",...,"groupId":0}.
  std::string text = R"({"type":")" + std::string(type) + R"(",)" + std::string(kBase);
  // The comma is added only for non-empty extra, since a trailing comma would make the text
  // invalid JSON.
  if (!extra.empty()) text += "," + std::string(extra);
  return text + "}";
}

TEST(Clip, ReadsEachKind) {
  // The integer speed 1 is accepted for a floating field and reads as 1.0.
  const auto video = read_clip(parse(clip("video", R"("startFrame":30,"speed":1)")));
  ASSERT_TRUE(video.ok()) << video.error();
  EXPECT_EQ(video->kind, ClipKind::Video);
  const auto& record = std::get<VideoClip>(video->record);
  EXPECT_EQ(record.base, (ClipBase{"c1", "a1", "Shot", 0.0, 120.0, {}, 0}));
  EXPECT_EQ(record.start_frame, 30);
  EXPECT_EQ(record.speed, 1.0);
  // Omitted transform and nodeGraphId read as empty optionals, not as default values.
  EXPECT_FALSE(record.transform.has_value());
  EXPECT_FALSE(record.node_graph_id.has_value());
  // clip_start_frame reaches the start frame through the variant, whatever the kind.
  EXPECT_EQ(clip_start_frame(*video), 30);

  // The tag may stand anywhere; the nested kinds read the same record under their own kind.
  const auto nested = read_clip(parse(
      R"({"startFrame":30,"speed":1,"id":"c1","assetId":"a1","name":"Shot","inPoint":0,"outPoint":120,)"
      R"("keyframes":{},"groupId":0,"type":"timelineVideo"})"));
  ASSERT_TRUE(nested.ok()) << nested.error();
  EXPECT_EQ(nested->kind, ClipKind::TimelineVideo);
  // The tag placed last and the timelineVideo kind still yield a record equal to the plain video
  // one, so key order is free and both kinds share VideoClip.
  EXPECT_EQ(std::get<VideoClip>(nested->record), record);

  // A negative startFrame is accepted, and the unlisted "locked" key is ignored.
  const auto audio = read_clip(parse(clip("timelineAudio", R"("startFrame":-10,"speed":2,"locked":true)")));
  ASSERT_TRUE(audio.ok()) << audio.error();
  EXPECT_EQ(audio->kind, ClipKind::TimelineAudio);
  EXPECT_EQ(std::get<AudioClip>(audio->record).start_frame, -10);

  // An image may omit startFrame and gets 0; an empty nodeGraphId stays an engaged optional
  // holding "", while a null transform reads as absent.
  const auto image = read_clip(parse(clip("image", R"("nodeGraphId":"","transform":null)")));
  ASSERT_TRUE(image.ok()) << image.error();
  EXPECT_EQ(image->kind, ClipKind::Image);
  const auto& still = std::get<ImageClip>(image->record);
  EXPECT_EQ(still.start_frame, 0);
  EXPECT_EQ(still.node_graph_id, "");
  EXPECT_FALSE(still.transform.has_value());
  EXPECT_EQ(clip_base(*image).name, "Shot");

  // With keyframes omitted the map comes back empty, the integer inPoint 12 reads as 12.0, and the
  // sixteen-digit groupId comes back exactly.
  const auto linked = read_clip(parse(
      R"({"type":"audio","id":"c","assetId":"a","name":"n","inPoint":12,"outPoint":12.5,)"
      R"("groupId":1718000000000123,"startFrame":0})"));
  ASSERT_TRUE(linked.ok()) << linked.error();
  EXPECT_EQ(clip_base(*linked).group_id, 1718000000000123);
  EXPECT_EQ(clip_base(*linked).in_point, 12.0);
  EXPECT_TRUE(clip_base(*linked).keyframes.empty());
}

// The tag must be a string spelled exactly as one of the five kinds, so "Video" fails. A JSON
// array is read positionally: its first element is taken as the tag, and a known tag then fails
// because the record needs an object.
TEST(Clip, TagRejections) {
  // The duplicate "type" case reports the missing startFrame that only a video needs, so the later
  // tag is the one used. The "foo" case shows the tag is checked before any other value.
  const Case cases[] = {
      {R"({"id":"c"})", "missing field `type`"},
      {R"({"type":"foo","startFrame":1.5})",
       "unknown variant `foo`, expected one of `video`, `audio`, `image`, `timelineVideo`, `timelineAudio`"},
      {R"({"type":"Video"})",
       "unknown variant `Video`, expected one of `video`, `audio`, `image`, `timelineVideo`, `timelineAudio`"},
      {R"({"type":0})", "invalid type: integer `0`, expected variant identifier"},
      {R"({"type":null})", "invalid type: null, expected variant identifier"},
      {R"({"type":{"video":null}})", "invalid type: map, expected variant identifier"},
      {R"({"type":"image","type":"video"})", "missing field `startFrame`"},
      {"5", "invalid type: integer `5`, expected internally tagged enum Clip"},
      {"null", "invalid type: null, expected internally tagged enum Clip"},
      {R"("video")", R"(invalid type: string "video", expected internally tagged enum Clip)"},
      {"[]", "missing field `type`"},
      {"[1]", "invalid type: integer `1`, expected variant identifier"},
      {R"(["video"])", "invalid type: sequence, expected struct VideoClip"},
      {R"(["timelineVideo",{}])", "invalid type: sequence, expected struct VideoClip"},
      {R"(["audio",1,2])", "invalid type: sequence, expected struct AudioClip"},
      {R"(["image"])", "invalid type: sequence, expected struct ImageClip"},
      {R"(["nope"])",
       "unknown variant `nope`, expected one of `video`, `audio`, `image`, `timelineVideo`, `timelineAudio`"},
  };
  // read_message yields "ok" or the rejection text; the streamed text names the failing case.
  for (const auto& c : cases) EXPECT_EQ(read_message<Clip>(c.text), c.expected) << c.text;
}

// Fixes which fault wins when several keys are wrong or missing in one object.
TEST(Clip, RecordFaultOrder) {
  // startFrame is required for all kinds but image, yet an explicit null is a type error even for
  // image. Integer fields reject any floating literal, including 30.0. A present transform must be
  // complete, while a null nodeGraphId counts as absent.
  const Case cases[] = {
      {clip("video", R"("startFrame":30,"speed":1)"), "ok"},
      {clip("video", R"("speed":1)"), "missing field `startFrame`"},
      {clip("timelineVideo", R"("speed":1)"), "missing field `startFrame`"},
      {clip("audio", ""), "missing field `startFrame`"},
      {clip("timelineAudio", R"("speed":1)"), "missing field `startFrame`"},
      {clip("image", ""), "ok"},
      {clip("image", R"("startFrame":null)"), "invalid type: null, expected i64"},
      {clip("video", R"("startFrame":1)"), "missing field `speed`"},
      {clip("video", R"("startFrame":30.0,"speed":1)"), "invalid type: floating point `30.0`, expected i64"},
      {clip("video", R"("startFrame":1,"speed":1,"transform":{"x":0})"), "missing field `y`"},
      {clip("video", R"("startFrame":1,"speed":1,"nodeGraphId":5)"), "invalid type: integer `5`, expected a string"},
      {clip("video", R"("startFrame":1,"speed":1,"nodeGraphId":null)"), "ok"},
      // Own keys first (values, then missing), then the shared keys (values, then missing).
      {R"({"type":"video","name":"n"})", "missing field `startFrame`"},
      {R"({"type":"video","speed":true})", "invalid type: boolean `true`, expected f64"},
      {R"({"type":"video","startFrame":1,"speed":1,"name":5})", "invalid type: integer `5`, expected a string"},
      {R"({"type":"video","startFrame":1,"speed":1,"assetId":"a"})", "missing field `id`"},
      {R"({"type":"video","startFrame":1,"speed":1,"id":null})", "invalid type: null, expected a string"},
      {R"({"type":"audio","startFrame":1,"id":"c","assetId":"a","name":"n","inPoint":0,"outPoint":1})",
       "missing field `groupId`"},
      {clip("video", R"("startFrame":1,"speed":1,"groupId":1.5)"), "invalid type: floating point `1.5`, expected i64"},
      {R"({"type":"video","startFrame":1,"speed":1,"id":"c","assetId":"a","name":"n","inPoint":"0"})",
       R"(invalid type: string "0", expected f64)"},
      {R"({"type":"video","startFrame":1,"speed":1,"id":"c","assetId":"a","name":"n","inPoint":0,"outPoint":1,)"
       R"("groupId":0,"keyframes":null})",
       "invalid type: null, expected a map"},
      // Keys no record lists never fault.
      {clip("audio", R"("startFrame":1,"transform":"bad","nodeGraphId":[],"selected":{})"), "ok"},
  };
  // Every case runs separately, so one mismatch does not hide the rest.
  for (const auto& c : cases) EXPECT_EQ(read_message<Clip>(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace velto::model
