// The rules that decide what goes into the GPU frame cache besides the warmer's composites: a
// playing frame is kept only when each of its pictures was drawn plainly (a frame drawn without a
// missing file's picture, or with a node graph's effect, is not what the cache would present later),
// and the paused warmer makes room ahead of the playhead by dropping the frames played longest ago.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "rework/engine/engine_commands.h"

namespace velto::engine {
namespace {

using nlohmann::json;
using namespace testing;  // the engine fixture and its readers

json video_clip(const std::string& id, const std::string& asset, std::int64_t start, std::int64_t length,
                json extra = json::object()) {
  json clip = {{"type", "video"}, {"id", id},     {"assetId", asset},    {"name", id},  {"inPoint", 0},
               {"outPoint", length}, {"groupId", 0}, {"startFrame", start}, {"speed", 1}};
  clip.update(extra);
  return clip;
}

json timeline_of(json video_tracks) {
  return json::array({{{"id", "t"},
                       {"name", "T"},
                       {"audioTrack", json::array()},
                       {"videoTrack", video_tracks},
                       {"fps", 100},
                       {"width", 160},
                       {"height", 120}}});
}

json track(const std::string& id, json clips) { return {{"id", id}, {"name", id}, {"clips", clips}}; }

json pool() {
  return {{"assets", json::array({{{"id", "v"}, {"name", "v"}, {"type", "video"}, {"duration", 3},
                                   {"path", fixture_path("h264_bframes.mp4")}},
                                  {{"id", "gone"}, {"name", "gone"}, {"type", "video"}, {"duration", 3},
                                   {"path", fixture_path("no-such-file.mp4")}}})}};
}

json graph(const std::string& id) {
  return {{"id", id},
          {"name", id},
          {"nodes", json::array({{{"id", "rgb"}, {"kind", "combineRgb"}}, {{"id", "out"}, {"kind", "output"}}})},
          {"edges", json::array({{{"id", "e1"}, {"fromNode", "rgb"}, {"fromSocket", "color"}, {"toNode", "out"},
                                  {"toSocket", "color"}}})}};
}

bool playing(const json& frame) { return frame["playback"]["isPlaying"].get<bool>(); }
std::int64_t frame_of(const json& frame) { return frame["playback"]["currentFrame"].get<std::int64_t>(); }

// A plain clip on frames 0-59 with a second picture over frames 0-29: played with room in the
// budget, no frame of 0-29 is kept, though the loop draws them (the warmer leaves such frames to
// it).
TEST(KeptRules, AFrameWithAPictureNotDrawnPlainlyIsNotKept) {
  struct Case {
    const char* name;
    json over;  // the second picture, on frames 0-29
  };
  const Case cases[] = {
      {"its file missing", video_clip("x", "gone", 0, 30)},
      {"with a node graph", video_clip("x", "v", 0, 30, {{"nodeGraphId", "g"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture f;
    f.gpu->set_cache_budget(64);
    update_media_pool(f.engine, pool_from(pool()));
    update_node_graphs(f.engine, graphs_from(json::array({graph("g")})));
    update_timelines(f.engine, timelines_from(timeline_of(json::array(
                                   {track("v1", json::array({video_clip("c", "v", 0, 60)})),
                                    track("v2", json::array({c.over}))}))));
    f.drawn();
    start_playback(f.engine);
    f.events.wait_until([](const std::vector<json>& frames) {
      return !frames.empty() && playing(frames.back()) && frame_of(frames.back()) >= 40;
    });
    stop_playback(f.engine);
    const std::vector<json> frames = f.drawn();
    const RecordingGpu::Log log = f.gpu->log();
    const auto under = static_cast<std::size_t>(std::count_if(frames.begin(), frames.end(), [](const json& frame) {
      return playing(frame) && frame_of(frame) > 0 && frame_of(frame) < 30;
    }));
    ASSERT_GE(under, 3U) << "the loop drew too few of the frames under the second picture to tell";
    for (const std::int64_t kept : log.kept) EXPECT_GE(kept, 30) << "frame " << kept << " was kept";
    for (const auto& [index, ids] : log.composites) EXPECT_GE(index, 30) << "frame " << index << " was composited";
  }
}

// Paused at frame 50 with the budget full of frames 0-12 (played earlier): the warmer drops the
// lowest of them to composite the frames after the playhead, and keeps those below it that cost
// no more than half the budget.
TEST(KeptRules, ThePausedWarmerMakesRoomFromTheFramesPlayedLongestAgo) {
  EngineFixture f;
  update_media_pool(f.engine, pool_from(pool()));
  update_timelines(f.engine, timelines_from(timeline_of(json::array({track("v1", json::array({video_clip("c", "v", 0, 300)}))}))));
  seek_to(f.engine, 50);
  f.drawn();
  // 13 frames of 160 x 120 (76,800 bytes each): 998,400 of the 1 MiB budget.
  for (std::int64_t i = 0; i < 13; ++i) {
    auto frame = std::make_shared<gpu::CachedFrame>();
    frame->width = 160;
    frame->height = 120;
    frame->canvas_width = 160;
    frame->canvas_height = 120;
    f.gpu->cache().insert(i, frame);
  }
  const std::uint64_t checks = f.gpu->log().room_checks;
  f.gpu->set_cache_budget(1);
  // The warmer looks for room every 150 ms: polled until it composited or looked a few times.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (f.gpu->log().composites.empty() && f.gpu->log().room_checks < checks + 5 &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Then until it has no more room.
  for (std::uint64_t seen = 0; seen != f.gpu->log().composites.size();) {
    seen = f.gpu->log().composites.size();
    const std::uint64_t now = f.gpu->log().room_checks;
    while (f.gpu->log().room_checks < now + 3 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  const RecordingGpu::Log log = f.gpu->log();
  ASSERT_FALSE(log.composites.empty()) << "the warmer made no room ahead of the playhead";
  EXPECT_EQ(log.composites.front().first, 51);
  std::vector<std::int64_t> below;
  for (std::int64_t i = 0; i < 13; ++i) {
    if (f.gpu->has_cached_frame(i)) below.push_back(i);
  }
  // The lowest went first; those left cost at most half the budget and are the highest played.
  ASSERT_FALSE(below.empty());
  EXPECT_EQ(below.back(), 12);
  EXPECT_EQ(below.front(), 13 - static_cast<std::int64_t>(below.size()));
  EXPECT_LE(below.size() * 76'800U, 524'288U);
}

}  // namespace
}  // namespace velto::engine
