/*
 * Tests the readers for per-track UI state maps, keyed by track id, and for the loop region. Each
 * map entry and each loop region may be an object with named fields or a two-element array in
 * field order. Failures are compared as exact messages through read_message. The tests show that
 * unknown fields are ignored, that a repeated key keeps its later entry, and which malformed entry
 * is reported when several are present.
 */
#include "model/track_ui_state.h"

#include <gtest/gtest.h>

#include "json_test_support.h"
#include "model/loop_region.h"

namespace velto::model {
namespace {

using testing::Case;
using testing::parse;
using testing::read_message;

TEST(TrackUiState, ReadsMaps) {
  // locked is not a field of this state and is ignored. t1 appears twice and its later entry
  // replaces the earlier one, so the map ends with two entries.
  const auto video = read_video_track_ui_states(
      parse(R"({"t1":{"visible":true,"solo":false,"locked":1},"t2":[false,true],"t1":{"visible":false,"solo":true}})"));
  ASSERT_TRUE(video.ok()) << video.error();
  EXPECT_EQ(video->size(), 2u);
  EXPECT_EQ(video->at("t1"), (VideoTrackUiState{false, true}));
  // t2 is in array form, read as visible then solo.
  EXPECT_EQ(video->at("t2"), (VideoTrackUiState{false, true}));
  const auto audio = read_audio_track_ui_states(parse(R"({"a":{"muted":true,"solo":false}})"));
  ASSERT_TRUE(audio.ok()) << audio.error();
  EXPECT_EQ(audio->at("a"), (AudioTrackUiState{true, false}));
  // An empty object is a valid, empty map.
  EXPECT_TRUE(read_video_track_ui_states(parse("{}"))->empty());
}

TEST(TrackUiState, Rejections) {
  // A null field value or a missing field is rejected in the same way as a wrong type.
  const Case video_cases[] = {
      {"[]", "invalid type: sequence, expected a map"},
      {"null", "invalid type: null, expected a map"},
      {R"({"t":{"visible":1,"solo":false}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"t":{"visible":null,"solo":false}})", "invalid type: null, expected a boolean"},
      {R"({"t":{}})", "missing field `visible`"},
      {R"({"t":{"visible":true}})", "missing field `solo`"},
      {R"({"t":[true]})", "invalid length 1, expected struct VideoTrackUiState with 2 elements"},
      {R"({"t":[]})", "invalid length 0, expected struct VideoTrackUiState with 2 elements"},
      {R"({"t":[true,false,true]})", "invalid length 3, expected fewer elements in array"},
      {R"({"t":null})", "invalid type: null, expected struct VideoTrackUiState"},
      // The malformed entry whose id sorts first is reported.
      {R"({"b":{"visible":1},"a":{"visible":"x"}})", R"(invalid type: string "x", expected a boolean)"},
  };
  // Each row is read as a whole VideoTrackUiStates map.
  for (const auto& c : video_cases) EXPECT_EQ(read_message<VideoTrackUiStates>(c.text), c.expected) << c.text;
  // The audio form checks muted first, and it follows the same array-length and type rules.
  const Case audio_cases[] = {
      {R"({"t":{}})", "missing field `muted`"},
      {R"({"t":[true]})", "invalid length 1, expected struct AudioTrackUiState with 2 elements"},
      {R"({"t":5})", "invalid type: integer `5`, expected struct AudioTrackUiState"},
  };
  for (const auto& c : audio_cases) EXPECT_EQ(read_message<AudioTrackUiStates>(c.text), c.expected) << c.text;
}

TEST(LoopRegion, ReadsAndRejects) {
  // No order between the frames is enforced: an inFrame after the outFrame is read as given.
  EXPECT_EQ(read_loop_region(parse(R"({"inFrame":10,"outFrame":5})")).value(), (LoopRegion{10, 5}));
  EXPECT_EQ(read_loop_region(parse(R"([10,20])")).value(), (LoopRegion{10, 20}));
  // 9223372036854775807 is the largest i64, so an outFrame of that value is accepted.
  EXPECT_EQ(read_loop_region(parse(R"({"inFrame":-3,"outFrame":9223372036854775807})")).value(),
            (LoopRegion{-3, INT64_MAX}));
  // 10.0 is refused just like 1.5, since a float token is not taken as an integer. One past the
  // i64 maximum is rejected as out of range.
  const Case cases[] = {
      {R"({"inFrame":1.5,"outFrame":2})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"inFrame":10.0,"outFrame":2})", "invalid type: floating point `10.0`, expected i64"},
      {R"({"inFrame":9223372036854775808,"outFrame":2})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"outFrame":2})", "missing field `inFrame`"},
      {R"({"inFrame":2})", "missing field `outFrame`"},
      {"[1,2,3]", "invalid length 3, expected fewer elements in array"},
      {"[1]", "invalid length 1, expected struct LoopRegion with 2 elements"},
      {"true", "invalid type: boolean `true`, expected struct LoopRegion"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_message<LoopRegion>(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace velto::model
