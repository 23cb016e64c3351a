// The cache warmer: its range rules, the search of a loop region, frames it never caches (node
// graphs), playback that presents the frames it composited without decoding them again, the
// playing frame loop's time that it leaves alone, and the size it caches frames at.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "rework/engine/cache_warmer.h"
#include "rework/engine/engine_commands.h"

namespace velto::engine {
namespace {

using nlohmann::json;
using namespace testing;  // the engine fixture and its readers

TEST(CacheWarmer, RegionOfTheLoop) {
  struct Case {
    bool enabled;
    std::optional<model::LoopRegion> region;
    std::int64_t end;
    std::optional<WarmRegion> expected;
  };
  const std::vector<Case> cases = {
      {true, model::LoopRegion{-5, 40}, 100, WarmRegion{0, 40}},
      {true, model::LoopRegion{0, 40}, 30, WarmRegion{0, 30}},
      {true, model::LoopRegion{50, 60}, 30, std::nullopt},
      {true, model::LoopRegion{10, 10}, 30, std::nullopt},
      {false, model::LoopRegion{0, 40}, 100, std::nullopt},
      {true, std::nullopt, 100, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(warm_region(c.enabled, c.region, c.end), c.expected);
}

TEST(CacheWarmer, NextUncachedFrameWrapsAroundTheRegion) {
  auto cached_between = [](std::int64_t a, std::int64_t b) {
    return [a, b](std::int64_t f) { return f >= a && f < b; };
  };
  EXPECT_EQ(next_uncached_frame(0, 40, 35, cached_between(10, 40)), 0);
  EXPECT_EQ(next_uncached_frame(0, 40, 5, cached_between(10, 40)), 5);
  EXPECT_EQ(next_uncached_frame(0, 40, 99, cached_between(0, 39)), 39);   // clamped to hi
  EXPECT_EQ(next_uncached_frame(10, 40, -3, cached_between(0, 12)), 12);  // clamped to lo
  EXPECT_EQ(next_uncached_frame(0, 40, 20, cached_between(0, 40)), std::nullopt);
}

TEST(CacheWarmer, SkippedSpansMergeAndAreSteppedOverWhole) {
  SkippedSpans spans;
  spans.add(10, 20);
  spans.add(30, 40);
  spans.add(20, 25);  // touches [10, 20): one span
  spans.add(5, 5);    // empty: nothing
  EXPECT_EQ(spans.size(), 2U);
  const struct {
    std::int64_t frame;
    std::int64_t past;
  } pasts[] = {{4, 4}, {10, 25}, {24, 25}, {25, 25}, {29, 29}, {35, 40}, {40, 40}};
  for (const auto& p : pasts) EXPECT_EQ(spans.past(p.frame), p.past) << p.frame;
  spans.add(0, 100);  // swallows both
  EXPECT_EQ(spans.size(), 1U);
  EXPECT_EQ(spans.past(50), 100);

  SkippedSpans graphs;
  graphs.add(0, 70'000);
  auto nothing_cached = [](std::int64_t) { return false; };
  auto cached_from = [](std::int64_t a) { return [a](std::int64_t f) { return f >= a; }; };
  EXPECT_EQ(next_uncached_frame(0, 70'020, 0, nothing_cached, graphs), 70'000);
  EXPECT_EQ(next_uncached_frame(0, 70'020, 70'010, cached_from(70'010), graphs), 70'000);  // wraps past the span
  EXPECT_EQ(next_uncached_frame(0, 70'020, 5, cached_from(70'000), graphs), std::nullopt);
}

json video_clip(const std::string& id, std::int64_t start, std::int64_t length, json extra = json::object()) {
  json clip = {{"type", "video"}, {"id", id},     {"assetId", "v"},      {"name", id},  {"inPoint", 0},
               {"outPoint", length}, {"groupId", 0}, {"startFrame", start}, {"speed", 1}};
  clip.update(extra);
  return clip;
}

json timeline_of(json video_tracks, int fps = 100) {
  return json::array({{{"id", "t"},
                       {"name", "T"},
                       {"audioTrack", json::array()},
                       {"videoTrack", video_tracks},
                       {"fps", fps},
                       {"width", 160},
                       {"height", 120}}});
}

json track(const std::string& id, json clips) { return {{"id", id}, {"name", id}, {"clips", clips}}; }

json pool() {
  return {{"assets", json::array({{{"id", "v"}, {"name", "v"}, {"type", "video"}, {"duration", 3},
                                   {"path", fixture_path("h264_bframes.mp4")}}})}};
}

std::vector<std::int64_t> composited(EngineFixture& f) {
  std::vector<std::int64_t> out;
  for (const auto& [index, ids] : f.gpu->log().composites) out.push_back(index);
  return out;
}

// Waits (at most a minute) until the warmer composited `count` frames.
void wait_composites(EngineFixture& f, std::size_t count) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (f.gpu->log().composites.size() < count && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<std::int64_t> range(std::int64_t lo, std::int64_t hi) {
  std::vector<std::int64_t> out;
  for (std::int64_t i = lo; i < hi; ++i) out.push_back(i);
  return out;
}

TEST(CacheWarmer, RegionModeFillsTheGapBeforeTheCursorThenWaits) {
  EngineFixture f;
  update_media_pool(f.engine, pool_from(pool()));
  update_timelines(f.engine, timelines_from(timeline_of(json::array({track("v1", json::array({video_clip("c", 0, 60)}))}))));
  set_loop_region(f.engine, model::LoopRegion{0, 40});
  set_loop_enabled(f.engine, true);
  seek_to(f.engine, 34);  // the warmer's cursor: 35
  for (std::int64_t i = 10; i < 40; ++i) {
    auto frame = std::make_shared<gpu::CachedFrame>();
    frame->width = 160;
    frame->height = 120;
    f.gpu->cache().insert(i, frame);
  }
  f.gpu->cache().insert(50, std::make_shared<gpu::CachedFrame>());  // outside the region: dropped
  f.gpu->set_cache_budget(64);  // the waiting warmer finds room at its next look
  wait_composites(f, 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(composited(f), range(0, 10));
  EXPECT_EQ(f.gpu->cache().size(), 40U);
  EXPECT_FALSE(f.gpu->has_cached_frame(50));
  EXPECT_EQ(f.gpu->log().composites.front().second, std::vector<std::string>{"c"});
}

TEST(CacheWarmer, FramesWithANodeGraphAreNeverCached) {
  EngineFixture f;
  f.gpu->set_cache_budget(64);
  update_media_pool(f.engine, pool_from(pool()));
  // The graph is not even in the snapshot: the frame is skipped all the same.
  update_timelines(f.engine, timelines_from(timeline_of(json::array(
                                 {track("v1", json::array({video_clip("c", 0, 30)})),
                                  track("v2", json::array({video_clip("g", 5, 5, {{"nodeGraphId", "missing"}})}))}))));
  wait_composites(f, 24);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<std::int64_t> expected = range(1, 5);
  for (std::int64_t i = 10; i < 30; ++i) expected.push_back(i);
  EXPECT_EQ(composited(f), expected);
  // Every composite names the plain clip only.
  for (const auto& [index, ids] : f.gpu->log().composites) EXPECT_EQ(ids, std::vector<std::string>{"c"});
}

TEST(CacheWarmer, RegionReachesThePlainClipsAfterALongNodeGraphClip) {
  EngineFixture f;
  f.gpu->set_cache_budget(64);
  update_media_pool(f.engine, pool_from(pool()));
  // The region first, so that every warmer of a timeline works in region mode.
  set_loop_region(f.engine, model::LoopRegion{0, 70'020});
  set_loop_enabled(f.engine, true);
  // More node-graph frames than any per-frame bookkeeping could hold, then 20 plain frames, all in
  // the loop region.
  update_timelines(f.engine, timelines_from(timeline_of(json::array({track(
                                 "v1", json::array({video_clip("g", 0, 70'000, {{"nodeGraphId", "missing"}}),
                                                    video_clip("c", 70'000, 20)}))}))));
  wait_composites(f, 20);
  EXPECT_EQ(composited(f), range(70'000, 70'020));
  for (const auto& [index, ids] : f.gpu->log().composites) EXPECT_EQ(ids, std::vector<std::string>{"c"});
}

TEST(CacheWarmer, NothingIsCompositedWithoutABudget) {
  EngineFixture f;
  update_media_pool(f.engine, pool_from(pool()));
  update_timelines(f.engine, timelines_from(timeline_of(json::array({track("v1", json::array({video_clip("c", 0, 30)}))}))));
  f.drawn();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(f.gpu->log().composites.empty());
  EXPECT_TRUE(f.gpu->log().cache_uploads.empty());
}

TEST(CacheWarmer, PlaybackPresentsWarmedFramesWithoutUploads) {
  EngineFixture f;
  // Frame 0, which the loop draws itself, counts as drawn in time it has spare whatever the
  // machine's pace, so that the loop keeps it (kept_frames_test.cpp tests that rule).
  f.engine.shared()->keep_spare_share = -std::numeric_limits<double>::infinity();
  f.gpu->set_cache_budget(64);
  update_media_pool(f.engine, pool_from(pool()));
  update_timelines(f.engine, timelines_from(timeline_of(json::array({track("v1", json::array({video_clip("c", 0, 30)}))}))));
  f.drawn();
  wait_composites(f, 29);  // frames 1 to 29, ahead of the playhead at 0
  ASSERT_EQ(composited(f), range(1, 30));
  const auto before = f.gpu->log();
  f.events.clear();
  start_playback(f.engine);
  f.events.wait_until([](const auto& fs) { return !fs.empty() && !fs.back()["playback"]["isPlaying"]; });
  const auto after = f.gpu->log();
  // Frame 0 was drawn directly and is unchanged; every later frame came from the cache.
  EXPECT_EQ(after.uploads.size(), before.uploads.size());
  std::vector<std::int64_t> presented = after.presented;
  std::sort(presented.begin(), presented.end());
  presented.erase(std::unique(presented.begin(), presented.end()), presented.end());
  EXPECT_EQ(presented, range(1, 30));
  // The frames played stay while the budget has room: a seek back presents them.
  for (std::int64_t i = 0; i < 30; ++i) EXPECT_TRUE(f.gpu->has_cached_frame(i)) << i;
}

// Waits (at most a minute) until `done` holds.
template <class Done>
void wait_for(Done done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Holds the first act that calls hold() until release(); a test waits until one is held.
class HeldAct {
 public:
  void hold() {
    std::unique_lock lock(mutex_);
    if (held_) return;
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  }
  bool wait_held() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return held_; });
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

// The playing frame loop is held in the act that draws a frame (so its next tick comes and goes)
// while the warmer finds room in the cache: the warmer looks again and again and composites
// nothing. Once the loop goes on, catches up and waits for its ticks, the warmer composites. (In a
// loop region: outside one, the frames the loop draws itself send the warmer aside for the whole
// playback, StandsAsideOnceThePlayingLoopDrawsAFrameItself.) The timeline plays at 5 fps: a loaded
// machine catches up with that pace, where it falls behind ticks of 10 ms for good.
TEST(CacheWarmer, CompositesNothingWhileThePlayingLoopIsBehind) {
  EngineFixture f;
  HeldAct held;
  std::atomic<std::uint64_t> paused_sequence{std::numeric_limits<std::uint64_t>::max()};
  std::atomic<int> playing_frames{0};
  f.events.on_frame = [&](const json& frame) {
    if (frame["playback"]["isPlaying"].get<bool>()) ++playing_frames;
  };
  // The first drawing of the playing generation after five of its frames were shown (the warmer
  // of a playing generation starts after its first few) waits until released.
  f.engine.shared()->before_act = [&](EngineShared::Act act, std::uint64_t generation) {
    if (act != EngineShared::Act::draw || generation <= paused_sequence.load() || playing_frames.load() < 5) return;
    held.hold();
  };
  update_media_pool(f.engine, pool_from(pool()));
  update_timelines(f.engine,
                   timelines_from(timeline_of(json::array({track("v1", json::array({video_clip("c", 0, 300)}))}), 5)));
  set_loop_region(f.engine, model::LoopRegion{0, 300});
  set_loop_enabled(f.engine, true);
  f.drawn();
  paused_sequence = f.engine.sequence();
  start_playback(f.engine);
  ASSERT_TRUE(held.wait_held());
  const std::uint64_t checks = f.gpu->log().room_checks;
  f.gpu->set_cache_budget(64);  // room from the warmer's next look on
  wait_for([&] { return f.gpu->log().room_checks >= checks + 5; });
  EXPECT_GE(f.gpu->log().room_checks, checks + 5);
  EXPECT_TRUE(composited(f).empty());
  EXPECT_EQ(f.gpu->cache().size(), 0U);
  held.release();
  wait_composites(f, 1);
  EXPECT_FALSE(composited(f).empty());
  stop_playback(f.engine);
}

// Once the playing loop has had to draw a frame itself, the warmer has fallen behind the playhead:
// it stands aside (composites nothing, though the cache has room) until the next generation. In a
// loop region, whose frames it fills in any order, it goes on.
TEST(CacheWarmer, StandsAsideOnceThePlayingLoopDrawsAFrameItself) {
  for (const bool in_region : {false, true}) {
    SCOPED_TRACE(in_region ? "in a loop region" : "without a loop region");
    EngineFixture f;
    std::atomic<int> playing_frames{0};
    f.events.on_frame = [&](const json& frame) {
      if (frame["playback"]["isPlaying"].get<bool>()) ++playing_frames;
    };
    update_media_pool(f.engine, pool_from(pool()));
    update_timelines(f.engine,
                     timelines_from(timeline_of(json::array({track("v1", json::array({video_clip("c", 0, 2000)}))}))));
    if (in_region) {
      set_loop_region(f.engine, model::LoopRegion{0, 2000});
      set_loop_enabled(f.engine, true);
    }
    f.drawn();
    start_playback(f.engine);  // nothing is cached: the loop draws every frame itself
    wait_for([&] { return playing_frames.load() >= 5; });
    EXPECT_EQ(f.engine.shared()->pace.warmer_stands_aside(f.engine.sequence()), !in_region);
    f.gpu->set_cache_budget(64);
    if (in_region) {
      // It goes on: it composites a frame, however few frames the loop plays meanwhile on a
      // loaded machine.
      wait_for([&] { return !composited(f).empty(); });
    } else {
      const int shown = playing_frames.load();
      wait_for([&] { return playing_frames.load() >= shown + 40 || !composited(f).empty(); });
    }
    EXPECT_EQ(composited(f).empty(), !in_region);
    stop_playback(f.engine);
    wait_composites(f, 1);  // paused, the warmer works again
    EXPECT_FALSE(composited(f).empty());
  }
}

// Frames are cached at the size the preview shows, each side no larger than the canvas's; when
// the preview changes, the frames of the old size are never shown and are made again.
TEST(CacheWarmer, FramesAreCachedAtTheSizeThePreviewShows) {
  EngineFixture f;
  f.gpu->set_shown_size({80, 500});  // narrower than the 160 x 120 canvas, and taller
  f.gpu->set_cache_budget(64);
  update_media_pool(f.engine, pool_from(pool()));
  update_timelines(f.engine, timelines_from(timeline_of(json::array({track("v1", json::array({video_clip("c", 0, 30)}))}))));
  f.drawn();
  wait_composites(f, 29);
  const auto sizes = [&f] {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (std::int64_t i = 1; i < 30; ++i) {
      if (const auto frame = f.gpu->cache().get(i, f.gpu->shown_size())) out.emplace_back(frame->width, frame->height);
    }
    return out;
  };
  using Sizes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  EXPECT_EQ(sizes(), Sizes(29, {80, 120}));

  f.gpu->set_shown_size({40, 30});
  EXPECT_FALSE(f.gpu->has_cached_frame(1));
  EXPECT_FALSE(f.gpu->present_cached_frame(2));
  wait_composites(f, 58);
  EXPECT_EQ(sizes(), Sizes(29, {40, 30}));
  EXPECT_EQ(f.gpu->cache().used_bytes(), 29U * 40U * 30U * 4U);
}

// A decode job of the warmer that gets its decoder only once the playing loop has overtaken the
// warmer decodes nothing: the loop may take that decoder over (nearer_decoder), and it must stand
// where the warmer left it.
TEST(CacheWarmer, AJobThatGetsItsDecoderOnceTheWarmerStandsAsideDecodesNothing) {
  EngineFixture f;
  update_media_pool(f.engine, pool_from(pool()));
  update_timelines(f.engine, timelines_from(timeline_of(json::array({track("v1", json::array({video_clip("c", 0, 300)}))}))));
  f.drawn();
  // The warmer's decoder of the pair, opened here and held, so that its first job waits for it.
  auto opened = media::VideoDecoder::open(fixture_path("h264_bframes.mp4"));
  ASSERT_TRUE(opened);
  auto decoder = std::make_shared<DecoderEntry>(std::move(*opened));
  {
    std::lock_guard lock(f.engine.shared()->warmer_decoders.mutex);
    f.engine.shared()->warmer_decoders.entries.emplace(DecoderKey{"v1", "v"}, decoder);
  }
  std::optional<double> before;
  {
    std::unique_lock hold(decoder->mutex);
    const std::uint64_t checks = f.gpu->log().room_checks;
    f.gpu->set_cache_budget(64);
    wait_for([&] { return f.gpu->log().room_checks > checks; });
    // The warmer found room and started its decodes, which wait for the decoder.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    before = decoder->decoder.distance_to(10);
    f.engine.shared()->pace.warmer_aside.store(f.engine.sequence());  // as the playing loop does
  }
  // The jobs have had the decoder once the warmer, standing aside, rests.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::lock_guard hold(decoder->mutex);
  EXPECT_EQ(decoder->decoder.distance_to(10), before) << "a job decoded on the decoder it stands aside from";
  EXPECT_TRUE(composited(f).empty());
}

// While a loop plays, each composite of the warmer is drawn by the GPU before the warmer goes on:
// the loop's next drawing would otherwise queue behind it. The warmer composites only in time the
// loop leaves before its next tick, so the timeline plays at 5 fps: a loaded machine keeps that
// pace and leaves time over, where it falls behind ticks of 10 ms for good.
TEST(CacheWarmer, WhileALoopPlaysEachCompositeIsDrawnBeforeTheWarmerGoesOn) {
  EngineFixture f;
  update_media_pool(f.engine, pool_from(pool()));
  update_timelines(f.engine, timelines_from(timeline_of(json::array({track("v1", json::array({video_clip("c", 0, 300)}))}), 5)));
  set_loop_region(f.engine, model::LoopRegion{0, 300});
  set_loop_enabled(f.engine, true);
  f.drawn();
  f.events.on_frame = [&](const json& frame) {
    if (frame["playback"]["isPlaying"].get<bool>()) f.gpu->set_cache_budget(64);  // composites only while playing
  };
  start_playback(f.engine);
  wait_for([&] { return f.gpu->log().composites.size() >= 4; });
  const std::vector<std::string> steps = f.gpu->log().composite_steps;
  stop_playback(f.engine);
  f.drawn();
  ASSERT_GE(std::count(steps.begin(), steps.end(), "composite"), 4);
  // The last composite's wait may still be on its way.
  for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
    if (steps[i] == "composite") {
      EXPECT_EQ(steps[i + 1], "wait") << i;
    }
  }
}

// A frame loop that found its generation current just before a pause, and writes its pace only
// after the paused generation's loop has written its own, leaves the paused pace alone: the paused
// generation is not read as playing, and its warmer fills the cache.
TEST(CacheWarmer, AStaleLoopsPaceLeavesThePausedGenerationsWarmerAtWork) {
  EngineFixture f;
  HeldAct held;
  std::atomic<std::uint64_t> playing_sequence{std::numeric_limits<std::uint64_t>::max()};
  std::atomic<int> playing_frames{0};
  f.events.on_frame = [&](const json& frame) {
    if (frame["playback"]["isPlaying"].get<bool>()) ++playing_frames;
  };
  // Once a few frames were shown, the playing loop's pace as it starts a frame (its second write
  // after a frame: the first is made before the wait for the tick) is written only after the pause.
  std::atomic<int> paces{0};
  f.engine.shared()->before_act = [&](EngineShared::Act act, std::uint64_t generation) {
    if (act != EngineShared::Act::pace || generation != playing_sequence.load() || playing_frames.load() < 3) return;
    if (paces.fetch_add(1) + 1 != 2) return;
    held.hold();
  };
  update_media_pool(f.engine, pool_from(pool()));
  update_timelines(f.engine, timelines_from(timeline_of(json::array({track("v1", json::array({video_clip("c", 0, 300)}))}))));
  f.drawn();
  playing_sequence = f.engine.sequence() + 1;
  start_playback(f.engine);
  ASSERT_TRUE(held.wait_held());
  stop_playback(f.engine);
  f.drawn();
  held.release();
  const std::uint64_t checks = f.gpu->log().room_checks;
  f.gpu->set_cache_budget(64);
  // The paused warmer looks for room every few milliseconds while it waits for time.
  wait_for([&] { return !composited(f).empty() || f.gpu->log().room_checks >= checks + 100; });
  EXPECT_FALSE(f.engine.shared()->pace.playing.load());
  EXPECT_FALSE(composited(f).empty());
  f.engine.shared()->before_act = nullptr;
}

}  // namespace
}  // namespace velto::engine
