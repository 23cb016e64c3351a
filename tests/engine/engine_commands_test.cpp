// The engine commands' bodies: which sequence number the next frame carries, what each push
// empties, the clamp of the current frame, and the transport's stored values.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "rework/engine/engine_commands.h"

namespace velto::engine {
namespace {

using nlohmann::json;
using namespace testing;  // the engine fixture and its readers

// Each case runs one command after the project's first frame has been drawn and the events
// cleared. It expects exactly one frame, whose sequence is the old one plus the case's raise.
// Timelines, media pool, node graphs and video track states must move it by 2, and the rest by 1.
TEST(EngineCommands, EachCommandRaisesTheSequenceOfTheFrameThatFollows) {
  const struct {
    const char* name;
    std::function<void(EngineState&)> run;
    std::uint64_t raise;
  } cases[] = {
      {"update_project", [](EngineState& e) { update_project(e, {}); }, 1},
      {"update_library", [](EngineState& e) { update_library(e, {}); }, 1},
      {"update_audio_track_ui_state", [](EngineState& e) { update_audio_track_ui_state(e, {}); }, 1},
      {"update_timelines", [](EngineState& e) { update_timelines(e, {}); }, 2},
      {"update_media_pool", [](EngineState& e) { update_media_pool(e, {}); }, 2},
      {"update_node_graphs", [](EngineState& e) { update_node_graphs(e, {}); }, 2},
      {"update_video_track_ui_state", [](EngineState& e) { update_video_track_ui_state(e, {}); }, 2},
      {"seek_to", [](EngineState& e) { seek_to(e, 3); }, 1},
      {"set_loop_enabled", [](EngineState& e) { set_loop_enabled(e, true); }, 1},
      {"set_loop_region", [](EngineState& e) { set_loop_region(e, std::nullopt); }, 1},
      {"stop_playback", [](EngineState& e) { stop_playback(e); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture f;
    // The project push and drawn() settle the fixture's first frame, so the single frame counted
    // after clear() belongs to the command.
    update_project(f.engine, {});
    f.drawn();
    f.events.clear();
    const std::uint64_t before = f.engine.sequence();
    c.run(f.engine);
    const auto frames = f.drawn();
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0]["sequence"], before + c.raise);
  }
}

// The budget is given in megabytes: 1024 becomes 1024 * 1024 * 1024 = 1073741824 bytes in the CPU
// cache, with no frame and no change of sequence.
TEST(EngineCommands, FrameCacheBudgetEmitsNoFrameAndSetsTheCpuBudget) {
  EngineFixture f;
  update_project(f.engine, {});
  f.drawn();
  f.events.clear();
  const std::uint64_t before = f.engine.sequence();
  update_frame_cache_budget(f.engine, 1024);
  EXPECT_TRUE(f.events.settle().empty());
  EXPECT_EQ(f.engine.sequence(), before);
  EXPECT_EQ(f.engine.shared()->frame_cache.budget_bytes(), 1073741824U);
}

// Each case plants a 1x1 frame in the CPU cache and a drawn-clip entry for a clip no timeline has.
// The flags say whether the push must cost one GPU cache clear, empty the CPU cache and empty the
// drawn-clip map.
TEST(EngineCommands, PushesEmptyTheCachesTheyMakeStale) {
  const struct {
    const char* name;
    std::function<void(EngineState&)> run;
    bool gpu_cleared, cpu_cleared, drawn_emptied;
  } cases[] = {
      {"media pool", [](EngineState& e) { update_media_pool(e, {}); }, true, true, true},
      {"node graphs", [](EngineState& e) { update_node_graphs(e, {}); }, true, false, false},
      {"video track states", [](EngineState& e) { update_video_track_ui_state(e, {}); }, true, false, false},
      {"timelines", [](EngineState& e) { update_timelines(e, {}); }, true, false, false},
      {"project", [](EngineState& e) { update_project(e, {}); }, false, false, false},
      {"library", [](EngineState& e) { update_library(e, {}); }, false, false, false},
      {"audio track states", [](EngineState& e) { update_audio_track_ui_state(e, {}); }, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture f;
    auto& shared = *f.engine.shared();
    // With a 1 MB budget the tiny frame stays in the cache, so size() is 1 unless the push cleared
    // it.
    shared.frame_cache.set_budget_mb(1);
    auto frame = std::make_shared<media::DecodedFrame>();
    frame->width = frame->height = 1;
    shared.frame_cache.insert({"a", 0}, frame);
    {
      // The engine's render step reads and prunes this map, so it is written under its mutex.
      std::lock_guard lock(shared.drawn_clips.mutex);
      shared.drawn_clips.clips["gone"] = DrawnState{};
    }
    // Taken as a difference, so clears made before the push are not counted.
    const int clears = f.gpu->log().cache_clears;
    c.run(f.engine);
    f.drawn();
    EXPECT_EQ(f.gpu->log().cache_clears - clears, c.gpu_cleared ? 1 : 0);
    EXPECT_EQ(shared.frame_cache.size(), c.cpu_cleared ? 0U : 1U);
    // The render step itself prunes clips that are not drawn; with no timeline it draws none and
    // leaves the map alone.
    std::lock_guard lock(shared.drawn_clips.mutex);
    EXPECT_EQ(shared.drawn_clips.clips.empty(), c.drawn_emptied);
  }
}

// The timeline has 100 frames, so a frame at or past 100 drops to 99 and one below the end, even a
// negative one, stays. With no timelines, or with a timeline of length 0, 150 is kept.
TEST(EngineCommands, TimelinesClampTheCurrentFrameBelowTheEnd) {
  const struct {
    std::int64_t before, after;
  } cases[] = {{150, 99}, {100, 99}, {99, 99}, {-3, -3}};
  for (const auto& c : cases) {
    EngineFixture f;
    f.engine.store_current_frame(c.before);
    update_timelines(f.engine, timelines_from(json::array({audio_timeline(30, 100)})));
    EXPECT_EQ(f.engine.current_frame(), c.after) << c.before;
  }
  EngineFixture f;
  f.engine.store_current_frame(150);
  update_timelines(f.engine, {});
  EXPECT_EQ(f.engine.current_frame(), 150);
  update_timelines(f.engine, timelines_from(json::array({audio_timeline(30, 0)})));
  EXPECT_EQ(f.engine.current_frame(), 150);
}

// A negative seek is stored and shown as 0, while one past the end is stored as given. Loop
// toggles leave the region set, and only nullopt clears it.
TEST(EngineCommands, TransportStoresItsValues) {
  EngineFixture f;
  seek_to(f.engine, -5);
  EXPECT_EQ(f.engine.current_frame(), 0);
  EXPECT_EQ(f.events.wait_frames(1)[0]["playback"]["currentFrame"], 0);
  seek_to(f.engine, 1000);  // beyond the end: stored unchanged
  EXPECT_EQ(f.engine.current_frame(), 1000);
  set_loop_region(f.engine, model::LoopRegion{50, 10});
  EXPECT_EQ(f.engine.loop_region, (model::LoopRegion{50, 10}));
  set_loop_enabled(f.engine, true);
  set_loop_enabled(f.engine, false);
  EXPECT_TRUE(f.engine.loop_region.has_value());
  set_loop_region(f.engine, std::nullopt);
  EXPECT_FALSE(f.engine.loop_region.has_value());
  // Lets the pending frame draw and settle before the fixture's destructor shuts the runtime down.
  f.drawn();
}

}  // namespace
}  // namespace velto::engine
