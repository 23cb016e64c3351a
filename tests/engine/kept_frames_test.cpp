// The pictures playback draws itself stay in the GPU frame cache within its budget: a loop region
// played again, and a seek back into the stretch just played, are presented from the cache
// without decoding or uploading their clips again, even when the cache warmer got no time.
// Outside a loop region they take fresh memory only in time the frame loop has spare, so that the
// copy never slows linear playback; otherwise they go into frames the cache let go.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "rework/engine/engine_commands.h"
#include "rework/engine/frame_loop.h"

namespace velto::engine {
namespace {

using nlohmann::json;
using namespace testing;  // the engine fixture and its readers

// One track of `clips` clips of the file one after the other, each `length` frames long.
json timeline_of(std::int64_t length, int clips = 1) {
  json list = json::array();
  for (int i = 0; i < clips; ++i) {
    const std::string id = "c" + std::to_string(i);
    list.push_back({{"type", "video"}, {"id", id},     {"assetId", "v"},           {"name", id}, {"inPoint", 0},
                    {"outPoint", length}, {"groupId", 0}, {"startFrame", i * length}, {"speed", 1}});
  }
  return json::array({{{"id", "t"},
                       {"name", "T"},
                       {"audioTrack", json::array()},
                       {"videoTrack", json::array({{{"id", "v1"}, {"name", "v1"}, {"clips", list}}})},
                       {"fps", 100},
                       {"width", 160},
                       {"height", 120}}});
}

json pool() {
  return {{"assets", json::array({{{"id", "v"}, {"name", "v"}, {"type", "video"}, {"duration", 3},
                                   {"path", fixture_path("h264_bframes.mp4")}}})}};
}

bool playing(const json& frame) { return frame["playback"]["isPlaying"].get<bool>(); }
std::int64_t frame_of(const json& frame) { return frame["playback"]["currentFrame"].get<std::int64_t>(); }

// Plays with every `act` of the playing generation held for `hold`, so that the frame loop falls
// behind its ticks of 10 ms: starts playback, waits until `done` holds of the frames sent, stops,
// waits for the paused frame and lets the acts go again.
template <class Done>
void play_held(EngineFixture& f, EngineShared::Act act, std::chrono::milliseconds hold, Done done) {
  // Shared with the hook, which the engine's threads may still be calling as this returns.
  auto playing_sequence = std::make_shared<std::atomic<std::uint64_t>>(UINT64_MAX);
  f.engine.shared()->before_act = [playing_sequence, act, hold](EngineShared::Act now, std::uint64_t generation) {
    if (now == act && generation >= playing_sequence->load()) std::this_thread::sleep_for(hold);
  };
  *playing_sequence = f.engine.sequence() + 1;
  start_playback(f.engine);
  EXPECT_EQ(f.engine.sequence(), playing_sequence->load());
  f.events.wait_until(done);
  stop_playback(f.engine);
  f.drawn();
  f.engine.shared()->before_act = nullptr;
}

// A loop region played while the frame loop is behind (each drawing held past its tick, so the
// cache warmer never gets time): its second pass comes whole from the cache, with no clip uploaded.
TEST(KeptFrames, ASecondPassOfALoopRegionIsPresentedFromTheCache) {
  EngineFixture f;
  // The log at the frame-ready of each wrap to the region's start.
  std::mutex mutex;
  std::vector<RecordingGpu::Log> at_wraps;
  std::int64_t last = -1;
  f.events.on_frame = [&](const json& frame) {
    if (!playing(frame)) return;
    // The budget from the first playing frame on: the paused generation's warmer has had none,
    // and every later frame of the first pass is drawn with it.
    f.gpu->set_cache_budget(64);
    std::lock_guard lock(mutex);
    const std::int64_t now = frame_of(frame);
    if (now < last) at_wraps.push_back(f.gpu->log());
    last = now;
  };
  const auto wraps = [&] {
    std::lock_guard lock(mutex);
    return at_wraps.size();
  };
  update_media_pool(f.engine, pool_from(pool()));
  update_timelines(f.engine, timelines_from(timeline_of(60)));
  set_loop_region(f.engine, model::LoopRegion{10, 30});
  set_loop_enabled(f.engine, true);
  seek_to(f.engine, 10);
  f.drawn();
  // Each drawing held past the 10 ms tick.
  play_held(f, EngineShared::Act::draw, std::chrono::milliseconds(15), [&](const std::vector<json>&) { return wraps() >= 3; });

  std::lock_guard lock(mutex);
  ASSERT_GE(at_wraps.size(), 3U);
  // The second pass (from the first wrap's frame-ready to the second's) and the third.
  for (std::size_t pass = 1; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    const RecordingGpu::Log& from = at_wraps[pass - 1];
    const RecordingGpu::Log& to = at_wraps[pass];
    EXPECT_TRUE(to.composites.empty()) << "the warmer was to get no time";
    EXPECT_EQ(to.uploads.size(), from.uploads.size()) << "a clip was uploaded again";
    std::vector<std::int64_t> presented(to.presented.begin() + static_cast<std::ptrdiff_t>(from.presented.size()),
                                        to.presented.end());
    std::sort(presented.begin(), presented.end());
    std::vector<std::int64_t> region;
    for (std::int64_t i = 10; i < 30; ++i) region.push_back(i);
    EXPECT_EQ(presented, region);
  }
}

// Playback from the start, a pause, then seeks back into the stretch just played: each frame sought
// is presented from the cache, without a clip decoded or uploaded, though the frames ahead of the
// pause need more than the budget.
TEST(KeptFrames, ASeekBackIntoTheStretchJustPlayedIsPresentedFromTheCache) {
  EngineFixture f;
  // Outside a loop region playback keeps its pictures only in time it has spare: here every one
  // counts as such, so that the frames sought were kept whatever the machine's pace.
  f.engine.shared()->keep_spare_share = -std::numeric_limits<double>::infinity();
  f.gpu->set_cache_budget(64);  // 873 frames of 160 x 120
  update_media_pool(f.engine, pool_from(pool()));
  update_timelines(f.engine, timelines_from(timeline_of(300, 10)));
  f.drawn();
  start_playback(f.engine);
  f.events.wait_until([](const std::vector<json>& frames) {
    return !frames.empty() && playing(frames.back()) && frame_of(frames.back()) >= 40;
  });
  stop_playback(f.engine);
  f.drawn();
  // The paused generation's warmer has filled the cache ahead (it trims the cache as it looks for
  // room, and looks again and again once there is none).
  const std::uint64_t checks = f.gpu->log().room_checks;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (f.gpu->log().room_checks < checks + 3 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (const std::int64_t back : {5, 20, 35}) {
    SCOPED_TRACE(back);
    const RecordingGpu::Log before = f.gpu->log();
    seek_to(f.engine, back);
    const auto frames = f.drawn();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frame_of(frames.back()), back);
    const RecordingGpu::Log after = f.gpu->log();
    EXPECT_EQ(after.uploads.size(), before.uploads.size()) << "the frame was decoded and drawn again";
    ASSERT_GT(after.presented.size(), before.presented.size());
    EXPECT_EQ(after.presented.back(), back);
  }
}

// Which pictures the playing loop keeps: every one of a loop region; outside a region, those drawn
// with at least the given share of a tick left before the next tick is due.
TEST(KeptFrames, OutsideARegionOnlyPicturesDrawnInSpareTimeAreKept) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    bool region;
    double left;  // seconds before the next tick
    double share;
    bool kept;
  };
  const Case cases[] = {
      {"a region, behind", true, -2.0, 0.25, true},
      {"a region, with time to spare", true, 0.010, 0.25, true},
      {"linear, a quarter of the tick left", false, 0.0025, 0.25, true},
      {"linear, more than that left", false, 0.009, 0.25, true},
      {"linear, less than that left", false, 0.0024, 0.25, false},
      {"linear, the tick due now", false, 0.0, 0.25, false},
      {"linear, behind", false, -0.5, 0.25, false},
      {"linear, behind, every picture asked for", false, -100.0, -inf, true},
      {"linear, nothing known of the time left", false, nan, 0.25, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keeps_drawn_picture(c.region, c.left, 0.010, c.share), c.kept) << c.name;
  }
}

// Linear playback whose frame loop is behind all the time (each frame's uploads held past two
// ticks of 10 ms), with the cache empty, keeps none of the pictures it draws: the copy into fresh
// memory would slow it further. Told that every picture counts as drawn in spare time, the same
// playback keeps them.
TEST(KeptFrames, LinearPlaybackBehindItsTicksKeepsNoPicture) {
  for (const bool every_picture : {false, true}) {
    SCOPED_TRACE(every_picture ? "every picture asked for" : "spare time only");
    EngineFixture f;
    if (every_picture) f.engine.shared()->keep_spare_share = -std::numeric_limits<double>::infinity();
    // The budget from the first playing frame on, so that the paused generation's warmer caches
    // nothing the loop would present instead of drawing it.
    f.events.on_frame = [&](const json& frame) {
      if (playing(frame)) f.gpu->set_cache_budget(64);
    };
    update_media_pool(f.engine, pool_from(pool()));
    update_timelines(f.engine, timelines_from(timeline_of(300)));
    f.drawn();
    play_held(f, EngineShared::Act::upload, std::chrono::milliseconds(25), [](const std::vector<json>& frames) {
      return !frames.empty() && playing(frames.back()) && frame_of(frames.back()) >= 12;
    });

    const std::vector<std::int64_t> kept = f.gpu->log().kept;
    if (every_picture) {
      EXPECT_FALSE(kept.empty());
    } else {
      EXPECT_TRUE(kept.empty()) << kept.size() << " pictures kept, the first " << kept.front();
    }
  }
}

// Linear playback behind its ticks (each frame's uploads held past two ticks of 10 ms) with the
// cache full (the paused warmer filled it ahead) still keeps what it draws, in the frames the cache
// lets go to make room (no fresh memory for it): a seek back into the stretch just played is
// presented from the cache, without a clip decoded or uploaded.
TEST(KeptFrames, LinearPlaybackBehindItsTicksKeepsItsPicturesInFramesTheFullCacheLetsGo) {
  EngineFixture f;
  f.gpu->set_cache_budget(1);  // 13 frames of 160 x 120
  update_media_pool(f.engine, pool_from(pool()));
  update_timelines(f.engine, timelines_from(timeline_of(300)));
  f.drawn();
  // The paused generation's warmer fills the cache (it looks for room again and again once there
  // is none).
  const std::uint64_t checks = f.gpu->log().room_checks;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (f.gpu->log().room_checks < checks + 20 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  play_held(f, EngineShared::Act::upload, std::chrono::milliseconds(25), [](const std::vector<json>& frames) {
    return !frames.empty() && playing(frames.back()) && frame_of(frames.back()) >= 30;
  });

  const std::vector<std::int64_t> kept = f.gpu->log().kept;
  ASSERT_GE(kept.size(), 3U) << "pictures drawn behind the ticks were not kept";
  // Near the playhead: the paused warmer keeps the frames just played while they cost no more than
  // half the budget.
  const std::int64_t back = kept[kept.size() - 3];
  const RecordingGpu::Log before = f.gpu->log();
  seek_to(f.engine, back);
  const auto frames = f.drawn();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frame_of(frames.back()), back);
  const RecordingGpu::Log after = f.gpu->log();
  EXPECT_EQ(after.uploads.size(), before.uploads.size()) << "the frame was decoded and drawn again";
  ASSERT_GT(after.presented.size(), before.presented.size());
  EXPECT_EQ(after.presented.back(), back);
}

}  // namespace
}  // namespace velto::engine
