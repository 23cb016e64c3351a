// Timeline evaluation at a frame: clip lengths and the end frame, the active test, track
// visibility and order, keyframe evaluation with its easings, and the transforms and
// isAnimated flag of the payload.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine_fixture.h"
#include "rework/engine/timeline_eval.h"

namespace velto::engine {
namespace {

using nlohmann::json;
using testing::timelines_from;

// Clip lengths and timeline ends saturate at this value instead of overflowing; a speed of 0
// yields this as the length.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Builds a video clip's JSON on asset "a" and group 0, with an empty keyframe object unless one is
// given.
json video_clip(const std::string& id, std::int64_t start, double in, double out, double speed,
                json keyframes = json::object()) {
  return {{"type", "video"}, {"id", id},         {"assetId", "a"}, {"name", id},     {"inPoint", in},
          {"outPoint", out}, {"groupId", 0},     {"startFrame", start}, {"speed", speed},
          {"keyframes", keyframes}};
}

// Carries no speed field; the length cases show audio and image clips rounding out minus in, e.g.
// 13 - 10.5 = 2.5 becomes 3.
json clip_of(const std::string& type, std::int64_t start, double in, double out) {
  return {{"type", type}, {"id", type}, {"assetId", "a"}, {"name", type}, {"inPoint", in},
          {"outPoint", out}, {"groupId", 0}, {"startFrame", start}};
}

json track(const std::string& id, json clips) { return {{"id", id}, {"name", id}, {"clips", clips}}; }

// Parses a single 30 fps timeline through the fixture's reader and returns it.
model::Timeline timeline(json video_tracks, json audio_tracks = json::array()) {
  return timelines_from(json::array({{{"id", "t"},
                                      {"name", "T"},
                                      {"audioTrack", audio_tracks},
                                      {"videoTrack", video_tracks},
                                      {"fps", 30},
                                      {"width", 1920},
                                      {"height", 1080}}}))
      .front();
}

// The clip is placed on video track "v" whatever its type, so audio, image and timelineAudio clips
// are tested there too.
model::Clip single_clip(const json& clip) {
  return timeline(json::array({track("v", json::array({clip}))})).video_track[0].clips[0];
}

TEST(TimelineEval, ClipLengthsRoundHalfAwayFromZeroAndSaturate) {
  const struct {
    const char* name;
    json clip;
    std::int64_t length;
  } cases[] = {
      {"video 0..5 at speed 2", video_clip("c", 0, 0, 5, 2), 3},
      {"video 0..3 at speed 2", video_clip("c", 0, 0, 3, 2), 2},
      {"video 0..5 at speed -2", video_clip("c", 0, 0, 5, -2), -3},
      {"video at speed 0", video_clip("c", 0, 0, 5, 0), kMax},
      {"audio 10.5..13", clip_of("audio", 0, 10.5, 13), 3},
      {"image 10.5..13", clip_of("image", 0, 10.5, 13), 3},
      {"timelineAudio 0..4", clip_of("timelineAudio", 0, 0, 4), 4},
  };
  for (const auto& c : cases) EXPECT_EQ(clip_length(single_clip(c.clip)), c.length) << c.name;
}

// Timelines past the first are ignored, and an empty list or an empty track gives end frame 0.
TEST(TimelineEval, EndFrameOfTheFirstTimelineOnly) {
  EXPECT_EQ(timeline_end_frame({}), 0);
  std::vector<model::Timeline> empty{timeline(json::array({track("v", json::array())}))};
  EXPECT_EQ(timeline_end_frame(empty), 0);
  std::vector<model::Timeline> two{timeline(json::array({track("v", json::array({video_clip("c", 100, 0, 20, 2)}))})),
                                   timeline(json::array({track("v", json::array({video_clip("d", 900, 0, 20, 1)}))}))};
  // Clip c starts at 100 and lasts (20 - 0) / 2 = 10 frames, so it ends at 110; d, at 900 on the
  // second timeline, counts for nothing.
  EXPECT_EQ(timeline_end_frame(two), 110);
  // A never-active clip (negative length) still pushes the end to its start.
  std::vector<model::Timeline> negative{
      timeline(json::array({track("v", json::array({video_clip("c", 40, 0, 5, -2), video_clip("d", 0, 0, 10, 1)}))}))};
  // c lasts -3 frames and ends at its start, 40, which is later than d's end at 10.
  EXPECT_EQ(timeline_end_frame(negative), 40);
  // Saturated lengths and starts near the end of the range: no overflow.
  std::vector<model::Timeline> saturated{timeline(
      json::array({track("v", json::array({video_clip("c", 5, 0, 5, 0), video_clip("d", kMax - 3, 0, 10, 1)}))}))};
  // 5 + kMax and (kMax - 3) + 10 would both overflow; each end is clamped to kMax instead.
  EXPECT_EQ(timeline_end_frame(saturated), kMax);
}

// Clip starts and ends are c 100 and 110, d 105 and kMax, and the audio clip -50 and -50 + 30 =
// -20; each case expects the nearest of these strictly after the frame, or kMax once none is left.
TEST(TimelineEval, NextClipChangeIsTheNearestStartOrEndAfterTheFrame) {
  const model::Timeline t = timeline(
      json::array({track("v", json::array({video_clip("c", 100, 0, 20, 2), video_clip("d", 105, 0, 1e300, 1)}))}),
      json::array({track("a", json::array({clip_of("audio", -50, 0, 30)}))}));
  const struct {
    std::int64_t frame;
    std::int64_t next;
  } cases[] = {
      {std::numeric_limits<std::int64_t>::min(), -50}, {-50, -20}, {-20, 100}, {99, 100},
      {100, 105}, {105, 110}, {110, kMax},  // d's length saturates: its end is the end of the range
      {kMax - 1, kMax}, {kMax, kMax},
  };
  for (const auto& c : cases) EXPECT_EQ(next_clip_change(t, c.frame), c.next) << c.frame;
  // A timeline with no tracks has no change ahead, so the answer is kMax.
  EXPECT_EQ(next_clip_change(timeline(json::array()), 0), kMax);
}

// The keys are given out of order and get sorted; the segment from frame 0 to frame 10 uses the
// left key's easeIn.
TEST(TimelineEval, KeyframedClipAtStart100AtSpeed2) {
  const json keyframes = {{"opacity", json::array({{{"frame", 10}, {"value", 1}, {"interpolation", "linear"}},
                                                   {{"frame", 0}, {"value", 0}, {"interpolation", "easeIn"}}})}};
  const model::Timeline t = timeline(json::array({track("v", json::array({video_clip("c", 100, 0, 20, 2, keyframes)}))}));
  const auto at_105 = active_clips_at(t, 105, {});
  ASSERT_EQ(at_105.size(), 1U);
  // The local frame is 105 - 100 = 5; it is not scaled by the speed of 2.
  EXPECT_EQ(at_105[0].local_frame, 5);
  // easeIn at halfway through the segment gives 0.5 squared, so 0.25.
  EXPECT_DOUBLE_EQ(at_105[0].transform.opacity, 0.25);
  const auto clips = build_active_clips(at_105);
  EXPECT_EQ(clips[0].clip_id, "c");
  EXPECT_TRUE(clips[0].is_animated);
  // The clip lasts 10 frames, so it is active from 100 to 109 only.
  EXPECT_EQ(active_clips_at(t, 109, {}).size(), 1U);
  EXPECT_TRUE(active_clips_at(t, 110, {}).empty());
  EXPECT_TRUE(active_clips_at(t, 99, {}).empty());
  EXPECT_EQ(timeline_end_frame({t}), 110);
}

// The zero-speed clip has a saturated length but is never active, even at frames 0 and 4.
TEST(TimelineEval, SaturatedLengthsAreNeverReachedAndEndsDoNotOverflow) {
  const model::Timeline t = timeline(
      json::array({track("v", json::array({video_clip("zero-speed", 0, 0, 5, 0), video_clip("late", kMax - 1, 0, 10, 1)}))}));
  auto ids = [&](std::int64_t frame) {
    std::vector<std::string> out;
    for (const auto& entry : active_clips_at(t, frame, {})) out.push_back(model::clip_base(*entry.clip).id);
    return out;
  };
  for (std::int64_t frame : {std::int64_t{0}, std::int64_t{4}, std::numeric_limits<std::int64_t>::min()}) {
    EXPECT_TRUE(ids(frame).empty()) << frame;
  }
  // A clip whose end lies past the range is active up to the last frame, without overflow.
  EXPECT_EQ(ids(kMax - 1), std::vector<std::string>{"late"});
  EXPECT_EQ(ids(kMax), std::vector<std::string>{"late"});
}

// Between two keys the left key's interpolation shapes the blend; before the first key and after
// the last, the outer key's value holds.
TEST(TimelineEval, KeyframesEvaluateSortedWithTheLeftKeysEasing) {
  using I = model::KeyframeInterpolation;
  auto key = [](std::int64_t frame, double value, I interpolation = I::Linear) {
    return model::Keyframe{frame, value, interpolation};
  };
  const struct {
    const char* name;
    model::KeyframeList keys;
    std::int64_t t;
    std::optional<double> value;
  } cases[] = {
      {"empty", {}, 3, std::nullopt},
      {"out of order", {key(20, 1), key(0, 0)}, 10, 0.5},
      {"before the first", {key(5, 2), key(10, 4)}, 0, 2.0},
      {"after the last", {key(5, 2), key(10, 4)}, 99, 4.0},
      {"hold", {key(0, 1, I::Hold), key(10, 5)}, 9, 1.0},
      {"at an inner key after hold", {key(0, 1, I::Hold), key(10, 5), key(20, 0)}, 10, 5.0},
      {"easeOut", {key(0, 0, I::EaseOut), key(10, 1)}, 5, 0.75},
      {"easeInOut at 0.5", {key(0, 0, I::EaseInOut), key(10, 1)}, 5, 0.5},
      {"easeInOut at 0.25", {key(0, 0, I::EaseInOut), key(4, 1)}, 1, 0.125},
      {"equal frames at the shared frame", {key(0, 0), key(10, 7), key(10, 8), key(20, 9)}, 10, 7.0},
      {"equal frames after it", {key(0, 0), key(10, 7), key(10, 8, I::Hold), key(20, 9)}, 15, 8.0},
      {"equal last frames", {key(0, 0), key(10, 7), key(10, 8)}, 10, 8.0},
  };
  for (const auto& c : cases) EXPECT_EQ(evaluate_keyframes(c.keys, c.t), c.value) << c.name;
}

// Going by the cases, VideoTrackUiState's first field hides a track when false and its second
// marks it soloed; audio clips ignore these states and come after the video tracks in track order.
TEST(TimelineEval, TrackVisibilityAndOrder) {
  const json v1 = track("v1", json::array({video_clip("c1", 0, 0, 10, 1)}));
  const json v2 = track("v2", json::array({video_clip("c2", 0, 0, 10, 1)}));
  const json a1 = track("a1", json::array({clip_of("audio", 0, 0, 10)}));
  const model::Timeline t = timeline(json::array({v1, v2}), json::array({a1}));
  auto ids = [&](const model::VideoTrackUiStates& states) {
    std::vector<std::string> out;
    for (const auto& entry : active_clips_at(t, 3, states)) out.push_back(model::clip_base(*entry.clip).id);
    return out;
  };
  using S = model::VideoTrackUiState;
  const struct {
    const char* name;
    model::VideoTrackUiStates states;
    std::vector<std::string> ids;
  } cases[] = {
      {"no states", {}, {"c1", "c2", "audio"}},
      {"hidden track", {{"v1", S{false, false}}}, {"c2", "audio"}},
      {"solo hides tracks without an entry", {{"v2", S{true, true}}}, {"c2", "audio"}},
      {"solo shows a hidden soloed track", {{"v1", S{false, true}}}, {"c1", "audio"}},
      {"solo of an unknown track changes nothing", {{"zz", S{true, true}}, {"v1", S{false, false}}}, {"c2", "audio"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(c.states), c.ids) << c.name;
}

// The base transform comes from the clip's "transform" field unchanged, with opacity 1.5 kept as
// is.
TEST(TimelineEval, BaseTransformsAndIgnoredProperties) {
  json clip = video_clip("c", 0, 0, 10, 1,
                         {{"X", json::array({{{"frame", 0}, {"value", 9}, {"interpolation", "linear"}}})},
                          {"position", json::array()}});
  clip["transform"] = {{"x", 10}, {"y", -4}, {"scaleX", 0.5}, {"scaleY", 2}, {"rotation", 45}, {"opacity", 1.5}};
  const model::Timeline t = timeline(json::array({track("v", json::array({clip}))}));
  const auto entries = active_clips_at(t, 2, {});
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].transform, (model::Transform{10, -4, 0.5, 2, 45, 1.5}));
  // The "X" property has a key, which marks the clip animated even though "X" is not applied to
  // the transform.
  EXPECT_TRUE(build_active_clips(entries)[0].is_animated);  // "X" has a key, though not applied

  // A property whose key list is empty neither animates the clip nor changes its default
  // transform.
  const json only_empty = video_clip("c", 0, 0, 10, 1, {{"opacity", json::array()}});
  const model::Timeline plain_timeline = timeline(json::array({track("v", json::array({only_empty}))}));
  const auto plain = active_clips_at(plain_timeline, 0, {});
  EXPECT_FALSE(build_active_clips(plain)[0].is_animated);
  EXPECT_EQ(plain[0].transform, model::Transform{});
}

}  // namespace
}  // namespace velto::engine
