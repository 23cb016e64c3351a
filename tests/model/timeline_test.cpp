/*
 * Tests read_timeline and read_update_timelines_args, which turn parsed JSON into Timeline values.
 * A timeline and each of its tracks may be given either as an object with named fields or as an
 * array whose elements follow the field order, and both forms may be mixed in one list. The
 * timeline and track helpers build object text around caller-supplied JSON pieces. The rejection
 * cases fix the exact error message, including which fault is reported when several are present.
 * The argument test checks that the command reader adds its prefix without a path to the inner
 * fault.
 */
#include "model/timeline.h"

#include <gtest/gtest.h>

#include "json_test_support.h"
#include "model/command_args.h"

namespace velto::model {
namespace {

using testing::Case;
using testing::parse;
using testing::read_message;

// This is a complete video clip. It is placed twice in one track to show that clips with the same
// id are both kept.
constexpr const char* kVideoClip =
    R"({"type":"video","id":"v1","assetId":"a","name":"n","inPoint":0,"outPoint":10,"groupId":0,)"
    R"("startFrame":0,"speed":1})";

// The audio, video and fps pieces are spliced in as raw JSON text, so a caller can pass null, true
// or a quoted "30" to provoke type errors.
std::string timeline(const std::string& audio, const std::string& video, const std::string& fps = "30") {
  return R"({"id":"t","name":"Main","audioTrack":)" + audio + R"(,"videoTrack":)" + video + R"(,"fps":)" + fps +
         R"(,"width":1920,"height":1080})";
}

std::string track(const std::string& clips) { return R"({"id":"tr","name":"V1","clips":)" + clips + "}"; }

TEST(Timeline, ReadsTracksAndClipsInOrder) {
  const auto read = read_timeline(parse(timeline(
      "[" + track("[]") + "]",
      "[" + track(std::string("[") + kVideoClip + "," + kVideoClip + "]") + R"(,["t2","V2",[]]])", "29.97")));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->id, "t");
  EXPECT_EQ(read->fps, 29.97);
  EXPECT_EQ(read->width, 1920u);
  ASSERT_EQ(read->audio_track.size(), 1u);
  EXPECT_TRUE(read->audio_track[0].clips.empty());
  ASSERT_EQ(read->video_track.size(), 2u);
  EXPECT_EQ(read->video_track[0].clips.size(), 2u);  // same ids, both kept
  EXPECT_EQ(read->video_track[1].id, "t2");

  // The seven-element array form takes its fields in the order id, name, audioTrack, videoTrack,
  // fps, width and height.
  const auto array = read_timeline(parse(R"(["t","Main",[],[],30,1920,1080])"));
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(array->fps, 30.0);
}

TEST(Timeline, Rejections) {
  const std::string bad_clip = track(R"([{"id":"x"}])");
  // The first row expects "ok" for a valid timeline. A whole-number float such as 1920.0 is
  // refused for a u32 rather than converted, and -1 is rejected as out of range. Array lengths are
  // checked in both directions, with a different message for too few and too many elements.
  const Case cases[] = {
      {timeline("[]", "[]"), "ok"},
      {"{}", "missing field `id`"},
      {R"({"id":"t","name":"n","audioTrack":[],"fps":1,"width":1,"height":1})", "missing field `videoTrack`"},
      {R"({"id":"t","name":"n","fps":1,"width":1,"height":1})", "missing field `audioTrack`"},
      {timeline("null", "[]"), "invalid type: null, expected a sequence"},
      {timeline("[]", "[]", "true"), "invalid type: boolean `true`, expected f64"},
      {R"({"width":1920.0})", "invalid type: floating point `1920.0`, expected u32"},
      {R"({"height":-1})", "invalid value: integer `-1`, expected u32"},
      // "audioTrack" sorts before "fps", "videoTrack" after it.
      {timeline("[" + bad_clip + "]", "[]", R"("30")"), "missing field `type`"},
      {timeline("[]", "[" + bad_clip + "]", R"("30")"), R"(invalid type: string "30", expected f64)"},
      {R"(["t","Main",[],[],30,1920])", "invalid length 6, expected struct Timeline with 7 elements"},
      {R"(["t","Main",[],[],30,1920,1080,0])", "invalid length 8, expected fewer elements in array"},
      {"5", "invalid type: integer `5`, expected struct Timeline"},
      {timeline("[" + std::string(R"({"id":"a","name":"b"})") + "]", "[]"), "missing field `clips`"},
      {timeline(R"([["a","b"]])", "[]"), "invalid length 2, expected struct TimelineTrack with 3 elements"},
      {timeline(R"([{"id":"a","name":"b","clips":null}])", "[]"), "invalid type: null, expected a sequence"},
      {timeline(R"([7])", "[]"), "invalid type: integer `7`, expected struct TimelineTrack"},
  };
  // Each row's input text is streamed on failure, so a broken row can be identified.
  for (const auto& c : cases) EXPECT_EQ(read_message<Timeline>(c.text), c.expected) << c.text;
}

TEST(Timeline, UpdateTimelinesArgument) {
  const auto good = parse(R"({"timelines":[)" + timeline("[]", "[" + track(std::string("[") + kVideoClip + "]") + "]") +
                          R"(,["t2","Second",[],[],24,640,480]]})");
  // The reader is given the address of the parsed payload, and it reads the timelines member from
  // it.
  const auto read = read_update_timelines_args(CommandPayload{&good});
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_EQ(read->timelines.size(), 2u);
  EXPECT_EQ(read->timelines[1].name, "Second");

  const auto empty = parse(R"({"timelines":[]})");
  // An empty timelines list is valid and yields no timelines.
  EXPECT_TRUE(read_update_timelines_args(CommandPayload{&empty})->timelines.empty());

  // Each row pairs a payload with the full message, including the update_timelines command prefix.
  const struct {
    std::string payload;
    std::string expected;
  } cases[] = {
      {R"({"timelines":{}})",
       "invalid args `timelines` for command `update_timelines`: invalid type: map, expected a sequence"},
      {R"({"timelines":[)" + timeline("[]", "[" + track(R"([{},{"type":"audio"}])") + "]") + "]}",
       "invalid args `timelines` for command `update_timelines`: missing field `type`"},
      // A deep fault reads the same as at the top: no path.
      {R"({"timelines":[)" + timeline("[]", "[]") + "," +
           timeline("[]", "[" + track("[]") + "," + track(std::string("[") + kVideoClip + R"(,{"type":"video","startFrame":1.5}])") + "]") +
           "]}",
       "invalid args `timelines` for command `update_timelines`: invalid type: floating point `1.5`, expected i64"},
  };
  for (const auto& c : cases) {
    const auto payload = parse(c.payload);
    const auto result = read_update_timelines_args(CommandPayload{&payload});
    // A successful read maps to "ok", so the table can hold passing rows as well as failing ones.
    EXPECT_EQ(result.ok() ? "ok" : result.error(), c.expected) << c.payload;
  }
}

}  // namespace
}  // namespace velto::model
