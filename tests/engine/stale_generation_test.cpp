// A generation that a restart replaced acts no more: a restart lands inside each of its acts (by
// the frame loop's test seam), and the newer generation's frame, playhead, playing flag, uploads
// and drawing are what stay.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "rework/engine/engine_commands.h"

namespace velto::engine {
namespace {

using nlohmann::json;
using namespace testing;  // the engine fixture and its readers
using Act = EngineShared::Act;

json video_clip(const std::string& id, std::int64_t start) {
  return {{"type", "video"}, {"id", id},      {"assetId", "v"},      {"name", id}, {"inPoint", 0},
          {"outPoint", 10},  {"groupId", 0},  {"startFrame", start}, {"speed", 1}};
}

// Clip x shows at frames 0 to 9, clip y at 10 to 19.
std::vector<model::Timeline> two_clips() {
  return timelines_from(json::array({{{"id", "t"},
                                      {"name", "T"},
                                      {"audioTrack", json::array()},
                                      {"videoTrack", json::array({{{"id", "v1"},
                                                                   {"name", "v1"},
                                                                   {"clips", json::array({video_clip("x", 0),
                                                                                          video_clip("y", 10)})}}})},
                                      {"fps", 25},
                                      {"width", 160},
                                      {"height", 120}}}));
}

model::MediaPool one_asset() {
  return pool_from({{"assets", json::array({{{"id", "v"}, {"name", "v"}, {"type", "video"}, {"duration", 3},
                                             {"path", fixture_path("h264_bframes.mp4")}}})}});
}

// Lays out the two clips and waits until frame `frame` is shown, paused.
void shown_at(CommandFixture& f, std::int64_t frame) {
  update_media_pool(f.engine, one_asset());
  update_timelines(f.engine, two_clips());
  seek_to(f.engine, frame);
  f.drawn();
}

struct Interleaved {
  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> newer{0};  // the generation the restart started
};

// Runs `restart` (a command on the engine) the `nth` time generation `target` is about to do
// `act`, and lets the act go on only once the newer generation has shown its frame.
void restart_inside(CommandFixture& f, std::uint64_t target, Act act, int nth, std::function<void(EngineState&)> restart,
                    Interleaved& out) {
  auto seen = std::make_shared<std::atomic<int>>(0);
  f.on_act([&f, target, act, nth, restart, &out, seen](Act at, std::uint64_t generation) {
    if (at != act || generation != target || seen->fetch_add(1) + 1 != nth) return;
    const std::uint64_t newer = f.command([&](EngineState& e) {
      restart(e);
      return e.sequence();
    });
    out.newer = newer;
    f.events.wait_until([newer](const std::vector<json>& frames) {
      return std::any_of(frames.begin(), frames.end(), [newer](const json& frame) { return frame["sequence"] == newer; });
    });
    out.done = true;
  });
}

// A restart, then a seek. (A seek alone, while the paused generation is still on its way to its
// picture, would be handed to that generation rather than restart the engine.)
void stop_and_seek_to_12(EngineState& e) {
  stop_playback(e);
  seek_to(e, 12);
}

TEST(StaleGeneration, ARestartInsideAnActLeavesTheNewerGenerationsResult) {
  const struct {
    const char* name;
    Act act;
    int nth;  // which time the act comes
    bool playing;
    bool plays_on;  // the newer generation plays on: the check waits for its frames itself
    std::int64_t from;
    std::function<void(EngineState&)> restart;
    std::function<void(CommandFixture&, const Interleaved&)> check;
  } cases[] = {
      {"frame-ready", Act::emit, 1, false, false, 2, stop_and_seek_to_12,
       [](CommandFixture& f, const Interleaved& in) {
         const auto frames = f.events.frames();
         EXPECT_EQ(frames.back()["sequence"], in.newer.load());
         EXPECT_EQ(frames.back()["playback"]["currentFrame"], 12);
       }},
      // The first drawing act presents from the GPU cache (which is empty); the second draws the list.
      {"drawing", Act::draw, 2, false, false, 2, stop_and_seek_to_12,
       [](CommandFixture& f, const Interleaved&) {
         EXPECT_EQ(f.gpu->log().draws.back(), std::vector<std::string>{"y"});
       }},
      {"upload and drawn state", Act::upload, 1, false, false, 2, stop_and_seek_to_12,
       [](CommandFixture& f, const Interleaved&) {
         EXPECT_FALSE(f.gpu->has_visual("x"));
         std::lock_guard lock(f.engine.shared()->drawn_clips.mutex);
         EXPECT_FALSE(f.engine.shared()->drawn_clips.clips.contains("x"));
         ASSERT_TRUE(f.engine.shared()->drawn_clips.clips.contains("y"));
         EXPECT_EQ(f.engine.shared()->drawn_clips.clips.at("y").local_frame, 2);
       }},
      {"playhead", Act::store_playhead, 1, true, false, 2, [](EngineState& e) { stop_playback(e); },
       [](CommandFixture& f, const Interleaved& in) {
         // The stopped generation shows the playhead it starts from, and the playhead stays there.
         std::int64_t shown = -1;
         for (const json& frame : f.events.frames()) {
           if (frame["sequence"] == in.newer.load()) shown = frame["playback"]["currentFrame"].get<std::int64_t>();
         }
         EXPECT_EQ(shown, f.engine.current_frame());
       }},
      {"playing flag", Act::clear_playing, 1, true, true, 18, [](EngineState& e) { set_loop_enabled(e, true); },
       [](CommandFixture& f, const Interleaved& in) {
         // The newer generation loops on: frames 19, 0, 1 follow, and the flag stays set.
         f.events.wait_until([&in](const std::vector<json>& frames) {
           return std::any_of(frames.begin(), frames.end(), [&in](const json& frame) {
             return frame["sequence"] == in.newer.load() && frame["playback"]["currentFrame"] == 1;
           });
         });
         EXPECT_TRUE(f.engine.is_playing());
         f.command([](EngineState& e) { stop_playback(e); });
         f.drawn();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Interleaved interleaved;  // outlives the engine's tasks, which the seam may run in
    CommandFixture f;
    // Paused, the generation under test seeks to `from` from another frame of the same clip, so
    // it has a new picture to upload.
    shown_at(f, c.playing ? c.from : c.from + 3);
    restart_inside(f, f.engine.sequence() + 1, c.act, c.nth, c.restart, interleaved);
    f.command([&](EngineState& e) {
      if (c.playing) {
        start_playback(e);
      } else {
        seek_to(e, c.from);
      }
    });
    // The seam runs on the frame loop's thread; the test only waits for it.
    for (int i = 0; i < 6000 && !interleaved.done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(interleaved.done);
    // Whatever the replaced generation still does has happened once all is quiet.
    if (!c.plays_on) f.events.settle();
    c.check(f, interleaved);
    f.on_act(nullptr);
  }
}

// A push that lands while a playing frame is being handed over (its drawing done, the next frame's
// clips being uploaded) keeps that frame's progress: the newer generation reports that frame
// without drawing it again, then goes on with the frame after it.
TEST(StaleGeneration, ARestartRightAfterAFrameIsDrawnKeepsItsProgress) {
  CommandFixture f;
  shown_at(f, 0);
  const std::uint64_t playing = f.engine.sequence() + 1;
  const std::uint64_t newer = playing + 2;  // the push's generation
  struct Seen {
    std::atomic<int> draws{0};
    std::atomic<bool> pushed{false};
    std::atomic<std::int64_t> drawn_frame{-1};
    std::atomic<int> newer_draws_before_report{0};
    std::atomic<bool> newer_reported{false};
  };
  auto seen = std::make_shared<Seen>();
  f.on_act([&f, playing, newer, seen](Act at, std::uint64_t generation) {
    if (generation == newer) {
      if (at == Act::emit) seen->newer_reported = true;
      if (at == Act::draw && !seen->newer_reported) seen->newer_draws_before_report.fetch_add(1);
      return;
    }
    if (generation != playing) return;
    if (at == Act::draw) seen->draws.fetch_add(1);
    // The first upload after a few drawings is the next frame's, made after the frame whose clip
    // state it is about to replace was drawn.
    if (at != Act::upload || seen->draws.load() < 6 || seen->pushed.exchange(true)) return;
    {
      std::lock_guard lock(f.engine.shared()->drawn_clips.mutex);
      seen->drawn_frame = f.engine.shared()->drawn_clips.clips.at("x").local_frame;
    }
    f.command([](EngineState& e) { update_timelines(e, two_clips()); });  // a collaborator's push
  });
  f.command([](EngineState& e) { start_playback(e); });
  ASSERT_EQ(f.engine.sequence(), playing);
  const auto of_newer = [newer](const std::vector<json>& all) {
    std::vector<std::int64_t> shown;
    for (const json& frame : all) {
      if (frame["sequence"] == newer) shown.push_back(frame["playback"]["currentFrame"].get<std::int64_t>());
    }
    return shown;
  };
  const auto frames = f.events.wait_until([&](const std::vector<json>& all) { return of_newer(all).size() >= 2; });
  f.on_act(nullptr);
  f.command([](EngineState& e) { stop_playback(e); });
  f.drawn();
  ASSERT_TRUE(seen->pushed);
  const std::int64_t drawn = seen->drawn_frame.load();
  const std::vector<std::int64_t> shown = of_newer(frames);
  ASSERT_GE(shown.size(), 2U);
  EXPECT_EQ(shown[0], drawn) << "the frame drawn before the push is reported";
  EXPECT_EQ(shown[1], drawn + 1);
  EXPECT_EQ(seen->newer_draws_before_report.load(), 0) << "frame " << drawn << " was drawn again";
}

// A push that lands while a playing clip's frame is being converted (straight into upload memory:
// no CPU frame cache) leaves that frame to the next generation, which asks for the same frame:
// it is not decoded and converted again.
TEST(StaleGeneration, AFramePreparedForAReplacedGenerationServesTheNextOne) {
  CommandFixture f;
  struct Seen {
    std::atomic<bool> playing{false};
    std::atomic<int> stages{0};
    std::atomic<int> stages_at_push{-1};
    std::atomic<int> stages_at_newer_upload{-1};
  };
  auto seen = std::make_shared<Seen>();
  // The first frame staged while playing is the next frame's (the start frame is drawn already);
  // the push lands while its job converts it. Set before the engine stages a frame, which it
  // reads on the decode job's thread.
  f.gpu->on_stage = [&f, seen] {
    if (seen->playing.load() && seen->stages.fetch_add(1) == 0) {
      f.command([](EngineState& e) { update_timelines(e, two_clips()); });
      seen->stages_at_push = seen->stages.load();
    }
  };
  shown_at(f, 0);
  const std::uint64_t playing = f.engine.sequence() + 1;
  const std::uint64_t newer = playing + 2;  // the push's generation
  f.on_act([newer, seen](Act at, std::uint64_t generation) {
    if (generation != newer || at != Act::upload) return;
    int unset = -1;
    (void)seen->stages_at_newer_upload.compare_exchange_strong(unset, seen->stages.load());
  });
  seen->playing = true;
  f.command([](EngineState& e) { start_playback(e); });
  f.events.wait_until([newer](const std::vector<json>& all) {
    return std::count_if(all.begin(), all.end(), [newer](const json& frame) { return frame["sequence"] == newer; }) >= 2;
  });
  f.on_act(nullptr);
  f.command([](EngineState& e) { stop_playback(e); });
  f.drawn();
  ASSERT_GE(seen->stages_at_push.load(), 1);
  EXPECT_EQ(seen->stages_at_newer_upload.load(), seen->stages_at_push.load())
      << "the newer generation prepared the frame again";
}

}  // namespace
}  // namespace velto::engine
