// Requests with extreme but valid values through velto-headless --backend=real: clips at the ends
// of the 64-bit frame range, source ranges and speeds far beyond any file, keyframes at the ends of
// the range with the largest doubles, loop regions of ±9e18, a node-graph clip of 1e17 frames.
// Each is accepted and answered, the engine goes on drawing (a seek after each case draws its
// frame), and the program shuts down at the end. (A request left unanswered fails the session
// after a minute of silence instead of hanging.)

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixture_video.h"
#include "headless_session.h"
#include "software_vulkan.h"

namespace velto::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr double kHuge = std::numeric_limits<double>::max();

json audio_clip(json changes) {
  json clip = {{"type", "audio"}, {"id", "a"}, {"assetId", "v"}, {"name", "a"}, {"inPoint", 0}, {"outPoint", 30},
               {"groupId", 0}, {"startFrame", 0}};
  clip.update(changes);
  return clip;
}

json keyframe(std::int64_t frame, double value, const char* interpolation = "linear") {
  return {{"frame", frame}, {"value", value}, {"interpolation", interpolation}};
}

struct Request {
  std::string cmd;
  json args;
};

struct Case {
  std::string what;
  std::vector<Request> requests;
};

TEST(HeadlessExtremeValues, EveryRequestIsAnsweredAndTheEngineDrawsOn) {
  ASSERT_TRUE(use_software_vulkan());

  const json graph = colour_graph({kHuge, -kHuge, 1e300, 1}, true);
  const json far_loop = {{"inFrame", -9000000000000000000LL}, {"outFrame", 9000000000000000000LL}};
  const json whole_loop = {{"inFrame", kMin}, {"outFrame", kMax}};
  const json extreme_keys = {
      {"x", json::array({keyframe(kMin, -kHuge), keyframe(kMax, kHuge)})},
      {"opacity", json::array({keyframe(0, 5e-324), keyframe(1, kHuge, "easeInOut")})},
      {"rotation", json::array({keyframe(3, 1e300, "easeIn"), keyframe(-3, -1e300, "hold"), keyframe(3, 0)})},
      {"scaleX", json::array({keyframe(kMax - 1, 1), keyframe(kMax, -1e300, "easeOut")})}};

  const std::vector<Case> cases = {
      {"a clip starting near the 64-bit limit",
       {{"update_timelines", {{"timelines", timelines_with(fixture_clip({{"startFrame", kMax - 10}}))}}},
        {"seek_to", {{"frame", kMax - 5}}}}},
      {"a clip starting at the lowest frame",
       {{"update_timelines", {{"timelines", timelines_with(fixture_clip({{"startFrame", kMin}, {"outPoint", 1e300}}))}}},
        {"seek_to", {{"frame", kMin}}}}},
      {"an out point of 1e300",
       {{"update_timelines", {{"timelines", timelines_with(fixture_clip({{"outPoint", 1e300}}))}}},
        {"seek_to", {{"frame", 7}}}}},
      {"a source range beyond the file, playing",
       {{"update_timelines", {{"timelines", timelines_with(fixture_clip({{"inPoint", 1e15}, {"outPoint", 1e17}}))}}},
        {"seek_to", {{"frame", 7}}},
        {"start_playback", json::object()},
        {"stop_playback", json::object()}}},
      {"speeds at the ends of the doubles",
       {{"update_timelines", {{"timelines", timelines_with(fixture_clip({{"speed", 1e-300}, {"outPoint", 1e17}}))}}},
        {"seek_to", {{"frame", 5000000000000000000LL}}},
        {"update_timelines", {{"timelines", timelines_with(fixture_clip({{"speed", kHuge}, {"inPoint", -1e300}}))}}},
        {"seek_to", {{"frame", 7}}}}},
      {"a loop region of ±9e18 while playing",
       {{"update_timelines", {{"timelines", timelines_with(fixture_clip(json::object()))}}},
        {"set_loop_region", {{"region", far_loop}}},
        {"set_loop_enabled", {{"enabled", true}}},
        {"start_playback", json::object()},
        {"seek_to", {{"frame", 8999999999999999990LL}}},
        {"stop_playback", json::object()}}},
      {"a loop region over the whole range, and reversed",
       {{"update_timelines", {{"timelines", timelines_with(fixture_clip({{"outPoint", 1e17}}))}}},
        {"set_loop_region", {{"region", whole_loop}}},
        {"set_loop_enabled", {{"enabled", true}}},
        {"start_playback", json::object()},
        {"set_loop_region", {{"region", {{"inFrame", kMax}, {"outFrame", kMin}}}}},
        {"stop_playback", json::object()},
        {"set_loop_enabled", {{"enabled", false}}}}},
      {"extreme keyframes",
       {{"update_timelines", {{"timelines", timelines_with(fixture_clip({{"keyframes", extreme_keys}}))}}},
        {"seek_to", {{"frame", 2}}},
        {"start_playback", json::object()},
        {"stop_playback", json::object()}}},
      {"an audio clip near the limit and one of 1e300 frames",
       {{"update_timelines",
         {{"timelines", timelines_with(fixture_clip(json::object()), audio_clip({{"startFrame", kMax - 3}, {"outPoint", 1e300}}))}}},
        {"start_playback", json::object()},
        {"seek_to", {{"frame", kMax - 2}}},
        {"stop_playback", json::object()},
        {"update_timelines",
         {{"timelines", timelines_with(fixture_clip(json::object()), audio_clip({{"inPoint", -1e300}, {"outPoint", 1e300}}))}}},
        {"start_playback", json::object()},
        {"stop_playback", json::object()}}},
      // Last, so that the program also shuts down with them: the frame cache's warmer skips frames
      // drawn through a node graph, here 1e17 of them.
      {"a node graph clip of 1e17 frames, with the largest parameter values",
       {{"update_node_graphs", {{"nodeGraphs", json::array({graph})}}},
        {"update_timelines", {{"timelines", timelines_with(fixture_clip({{"nodeGraphId", "fx"}, {"outPoint", 1e17}}))}}},
        {"seek_to", {{"frame", 4}}},
        {"start_playback", json::object()},
        {"stop_playback", json::object()}}},
      {"the same clip inside a loop region of ±9e18",
       {{"set_loop_region", {{"region", far_loop}}},
        {"set_loop_enabled", {{"enabled", true}}},
        {"seek_to", {{"frame", 4}}},
        {"start_playback", json::object()},
        {"stop_playback", json::object()}}},
  };

  HeadlessSession host(VELTO_HEADLESS_PATH, {"--backend=real", "--linger", "0"});
  ASSERT_NO_FATAL_FAILURE(load_fixture_video(host));
  // A budget, as the page sends at start: the warmer composites frames ahead.
  ASSERT_EQ(host.request("update_frame_cache_budget", {{"mb", 512}})["ok"], nullptr);

  std::int64_t probe = 0;
  for (const Case& c : cases) {
    for (const Request& r : c.requests) {
      const json answer = host.request(r.cmd, r.args);
      ASSERT_FALSE(answer.contains("lost")) << c.what << ": " << r.cmd << " was not answered";
      EXPECT_EQ(answer["ok"], nullptr) << c.what << ": " << r.cmd << " " << answer.dump();
    }
    // The engine still draws: a seek to a plain frame shows it.
    ++probe;
    std::uint64_t seen = 0;
    for (const json& e : host.events()) {
      if (e["event"] == "frame-ready") seen = std::max(seen, e["payload"]["sequence"].get<std::uint64_t>());
    }
    ASSERT_EQ(host.request("seek_to", {{"frame", probe}})["ok"], nullptr) << c.what;
    ASSERT_TRUE(host.wait_event([probe, seen](const json& e) {
      return e["event"] == "frame-ready" && e["payload"]["sequence"].get<std::uint64_t>() > seen &&
             e["payload"]["playback"]["currentFrame"] == probe && e["payload"]["playback"]["isPlaying"] == false;
    })) << c.what;
  }
  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace velto::testing
