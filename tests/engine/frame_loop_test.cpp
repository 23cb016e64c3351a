// The frame loop: one frame when not playing, ticks to the end and the final stopped frame, loop
// wrapping with and without a region, and the pure rules of ends, ticks and periods.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "rework/engine/engine_commands.h"
#include "rework/engine/frame_loop.h"

namespace velto::engine {
namespace {

using nlohmann::json;
using namespace testing;  // the engine fixture and its readers
using Positions = std::vector<std::pair<std::int64_t, bool>>;

// Seeks to `frame` and waits for it to be drawn, forgets the events so far, and starts playback.
void start_from(EngineFixture& f, std::int64_t frame) {
  seek_to(f.engine, frame);
  f.drawn();
  f.events.clear();
  start_playback(f.engine);
}

// Plays from `frame` until `count` frames arrived, then stops; returns the frames that came.
std::vector<json> play_from(EngineFixture& f, std::int64_t frame, std::size_t count) {
  start_from(f, frame);
  auto frames = f.events.wait_frames(count);
  stop_playback(f.engine);
  return frames;
}

// The positions of the first `count` frames (fewer when fewer came).
Positions first_positions(const std::vector<json>& frames, std::size_t count) {
  Positions all = positions(frames);
  all.resize(std::min(all.size(), count));
  return all;
}

TEST(FrameLoop, NextTickEndsAndWraps) {
  const model::LoopRegion region{100, 200};
  const struct {
    const char* name;
    std::int64_t current, end;
    bool loop;
    std::optional<model::LoopRegion> region;
    std::optional<std::int64_t> next;
  } cases[] = {
      {"advances", 8, 10, false, std::nullopt, 9},
      {"stops at the end", 9, 10, false, std::nullopt, std::nullopt},
      {"end 0 stops even looping", 0, 0, true, std::nullopt, std::nullopt},
      {"negative end stops", 0, -4, true, std::nullopt, std::nullopt},
      {"wraps to 0 without a region", 9, 10, true, std::nullopt, 0},
      {"wraps to the region's in", 199, 200, true, region, 100},
      {"jumps from beyond the region", 300, 200, true, region, 100},
      {"in beyond the end wraps to 0", 499, 500, true, model::LoopRegion{600, 700}, 0},
      {"in of 0 wraps to 0", 49, 50, true, model::LoopRegion{0, 50}, 0},
  };
  for (const auto& c : cases) {
    const auto step = next_tick(c.current, c.end, c.loop, c.region);
    EXPECT_EQ(step ? std::optional<std::int64_t>(step->frame) : std::nullopt, c.next) << c.name;
  }
  EXPECT_EQ(playback_end(500, true, region), 200);
  EXPECT_EQ(playback_end(500, false, region), 500);
  EXPECT_EQ(playback_end(30, true, model::LoopRegion{0, 40}), 30);
}

TEST(FrameLoop, TickPeriods) {
  EXPECT_DOUBLE_EQ(tick_seconds(1.0, 25.0), 0.04);
  EXPECT_DOUBLE_EQ(tick_seconds(1.0, 0.0), 1.0);
  EXPECT_DOUBLE_EQ(tick_seconds(1.0, 30.0), 1.0 / 30.0);
  EXPECT_DOUBLE_EQ(tick_seconds(std::nan(""), std::nan("")), 1.0 / 0.0001);
}

TEST(FrameLoop, NotPlayingEmitsExactlyOneFrame) {
  EngineFixture f;
  update_timelines(f.engine, timelines_from(json::array({audio_timeline(100, 10)})));
  const auto frames = f.drawn();
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(positions(frames), (Positions{{0, false}}));
  EXPECT_EQ(frames[0]["playback"]["volume"], 0.8);
  EXPECT_EQ(frames[0]["playback"]["speed"], 1.0);
  EXPECT_EQ(frames[0]["playback"]["loop"], false);
  EXPECT_TRUE(frames[0]["activeClips"].contains("a"));  // audio clips are listed, never drawn
  EXPECT_EQ(f.gpu->log().draws.back(), std::vector<std::string>{});
}

TEST(FrameLoop, PlaysToTheEndThenRepeatsTheLastFrameStopped) {
  EngineFixture f;
  update_timelines(f.engine, timelines_from(json::array({audio_timeline(100, 10)})));
  start_from(f, 8);
  const auto frames = f.events.wait_until([](const auto& fs) { return !fs.empty() && !fs.back()["playback"]["isPlaying"]; });
  EXPECT_EQ(positions(frames), (Positions{{8, true}, {9, true}, {9, false}}));
  EXPECT_FALSE(f.engine.is_playing());
  EXPECT_EQ(f.engine.current_frame(), 9);
}

TEST(FrameLoop, EmptyTimelineStopsAtTheFirstTick) {
  EngineFixture f;
  start_playback(f.engine);  // no timeline at all: 1/30 s ticks, end 0
  const auto frames = f.events.wait_frames(2);
  EXPECT_EQ(positions(frames), (Positions{{0, true}, {0, false}}));
}

TEST(FrameLoop, LoopRegionWrapsFromItsLastFrameToItsFirst) {
  EngineFixture f;
  update_timelines(f.engine, timelines_from(json::array({audio_timeline(1000, 500)})));
  set_loop_region(f.engine, model::LoopRegion{100, 200});
  set_loop_enabled(f.engine, true);
  const auto frames = play_from(f, 195, 8);
  EXPECT_EQ(first_positions(frames, 8), (Positions{{195, true}, {196, true}, {197, true}, {198, true}, {199, true},
                                                   {100, true}, {101, true}, {102, true}}));
  for (const auto& frame : frames) EXPECT_EQ(frame["playback"]["loop"], true);
}

TEST(FrameLoop, LoopWithoutRegionWrapsToZero) {
  EngineFixture f;
  update_timelines(f.engine, timelines_from(json::array({audio_timeline(1000, 10)})));
  set_loop_enabled(f.engine, true);
  const auto frames = play_from(f, 8, 4);
  EXPECT_EQ(first_positions(frames, 4), (Positions{{8, true}, {9, true}, {0, true}, {1, true}}));
}

EngineShared::PlaybackClock clock_of(EngineState& engine) {
  std::lock_guard lock(engine.shared()->generation_mutex);
  return engine.shared()->clock;
}

// Waits for the first frame of `sequence` past `after`; returns its frame.
std::int64_t next_frame_of(EngineFixture& f, std::uint64_t sequence, std::int64_t after) {
  const auto frames = f.events.wait_until([&](const std::vector<json>& all) {
    for (const json& frame : all) {
      if (frame["sequence"] == sequence && frame["playback"]["currentFrame"].get<std::int64_t>() > after) return true;
    }
    return false;
  });
  for (const json& frame : frames) {
    const auto at = frame["playback"]["currentFrame"].get<std::int64_t>();
    if (frame["sequence"] == sequence && at > after) return at;
  }
  return -1;
}

// A push while playing neither shows the frame again nor starts a new period: the new generation
// goes on from the frame shown last, on the earlier generation's clock. What the earlier generation
// left is read at the new generation's first act: the new one may move the clock on before the
// push returns. When the push came between a frame's drawing and its report, the new generation
// reports that frame first.
TEST(FrameLoop, PlaybackClockSurvivesRestarts) {
  EngineFixture f;
  struct Left {
    EngineShared::PlaybackClock clock;
    std::int64_t current_frame = 0;
  };
  struct Seen {
    std::mutex mutex;
    std::map<std::uint64_t, Left> left;  // by the generation that found it at its first act
  };
  auto seen = std::make_shared<Seen>();
  EngineShared* shared = f.engine.shared().get();
  shared->before_act = [seen, shared](EngineShared::Act, std::uint64_t generation) {
    std::lock_guard lock(seen->mutex);
    if (seen->left.contains(generation)) return;
    std::lock_guard clock_lock(shared->generation_mutex);
    seen->left.emplace(generation, Left{shared->clock, shared->current_frame->load()});
  };
  update_timelines(f.engine, timelines_from(json::array({audio_timeline(50, 100000)})));
  start_playback(f.engine);
  next_frame_of(f, f.engine.sequence(), 2);
  const std::chrono::nanoseconds period(20'000'000);  // 50 fps
  for (int push = 0; push < 5; ++push) {
    SCOPED_TRACE(push);
    update_timelines(f.engine, timelines_from(json::array({audio_timeline(50, 100000)})));
    const std::uint64_t sequence = f.engine.sequence();
    const std::int64_t first = next_frame_of(f, sequence, -1);
    Left before;
    {
      std::lock_guard lock(seen->mutex);
      ASSERT_TRUE(seen->left.contains(sequence));
      before = seen->left.at(sequence);
    }
    ASSERT_TRUE(before.clock.running);
    EXPECT_EQ(before.current_frame, before.clock.frame);
    if (before.clock.reported) {
      EXPECT_EQ(first, before.clock.frame + 1) << "the new generation shows the next frame, not the last one again";
    } else {
      EXPECT_EQ(first, before.clock.frame) << "the frame drawn before the push is reported";
      EXPECT_EQ(next_frame_of(f, sequence, first), first + 1);
    }
    const EngineShared::PlaybackClock after = clock_of(f.engine);
    EXPECT_EQ(after.next_tick - before.clock.next_tick, period * (after.frame - before.clock.frame));
  }
  stop_playback(f.engine);
}

// Muting or soloing an audio track while playing, and pushing the project or the library (which the
// engine keeps but does not read), leave the picture's generation playing: its frames go on under
// the new sequence number, none shown twice, its decodes still current.
TEST(FrameLoop, AudioTrackStatesLeaveThePlayingPictureAlone) {
  const struct {
    const char* name;
    std::function<void(EngineState&, bool)> push;
  } cases[] = {
      {"audio track states",
       [](EngineState& e, bool muted) {
         update_audio_track_ui_state(e, model::AudioTrackUiStates{{"A1", model::AudioTrackUiState{muted, !muted}}});
       }},
      {"project", [](EngineState& e, bool) { update_project(e, model::Project{}); }},
      {"library", [](EngineState& e, bool) { update_library(e, model::Library{}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture f;
    update_timelines(f.engine, timelines_from(json::array({audio_timeline(50, 100000)})));
    start_playback(f.engine);
    const std::uint64_t playing = f.engine.sequence();
    next_frame_of(f, playing, 2);
    for (const bool muted : {true, false}) {
      c.push(f.engine, muted);
      const std::uint64_t sequence = f.engine.sequence();
      EXPECT_FALSE(f.engine.shared()->moved_on(playing));
      next_frame_of(f, sequence, 0);
    }
    stop_playback(f.engine);
    const auto frames = f.drawn();
    std::int64_t last = -1;
    std::uint64_t last_sequence = 0;
    for (const json& frame : frames) {
      if (!frame["playback"]["isPlaying"].get<bool>()) continue;
      const auto at = frame["playback"]["currentFrame"].get<std::int64_t>();
      if (last >= 0) {
        EXPECT_EQ(at, last + 1) << "no frame shown twice or skipped";
      }
      EXPECT_GE(frame["sequence"].get<std::uint64_t>(), last_sequence);
      last = at;
      last_sequence = frame["sequence"].get<std::uint64_t>();
    }
    EXPECT_EQ(last_sequence, playing + 2);
  }
}

}  // namespace
}  // namespace velto::engine
