// Dragging the playhead: seeks that come faster than pictures are decoded. Each seek here comes
// while the picture for the seek before it is on its way (when that picture is about to be
// uploaded), as a slow decoder behind a drag at pointer rate would have it. Pictures keep being
// shown, one for each frame sought while the one before was decoding, in order, and the last
// frame sought is drawn and reported under the last seek's number.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "rework/engine/engine_commands.h"

namespace velto::engine {
namespace {

using nlohmann::json;
using namespace testing;  // the engine fixture and its readers
using Act = EngineShared::Act;
using Engine = EngineState&;

json graph() {
  return {{"id", "g"},
          {"name", "g"},
          {"nodes", json::array({{{"id", "rgb"}, {"kind", "combineRgb"}}, {{"id", "out"}, {"kind", "output"}}})},
          {"edges", json::array({{{"id", "e1"}, {"fromNode", "rgb"}, {"fromSocket", "color"}, {"toNode", "out"},
                                  {"toSocket", "color"}}})}};
}

// One clip of the 3 s fixture (one key frame a second) over frames 0 to 74 of a 25 fps timeline.
std::vector<model::Timeline> one_clip(bool with_graph) {
  json clip = {{"type", "video"}, {"id", "c"},   {"assetId", "v"},   {"name", "c"}, {"inPoint", 0},
               {"outPoint", 75},  {"groupId", 0}, {"startFrame", 0}, {"speed", 1}};
  if (with_graph) clip["nodeGraphId"] = "g";
  return timelines_from(json::array({{{"id", "t"},
                                      {"name", "T"},
                                      {"audioTrack", json::array()},
                                      {"videoTrack", json::array({{{"id", "v1"}, {"name", "v1"}, {"clips", {clip}}}})},
                                      {"fps", 25},
                                      {"width", 160},
                                      {"height", 120}}}));
}

TEST(Scrub, SeeksFasterThanPicturesStillShowPicturesAndEndOnTheLastFrame) {
  const std::vector<std::int64_t> backward = {60, 53, 46, 39, 32, 25, 18, 11};
  const struct {
    const char* name;
    bool graph;
    bool playing;  // seeks while playing: playback goes on from the last frame sought
    std::vector<std::int64_t> targets;
  } cases[] = {
      // Backward across key frames (at 50 and 25): each picture needs a decode from a key frame.
      {"backward", false, false, backward},
      {"forward", false, false, {2, 9, 16, 23, 30, 37, 44, 51}},
      {"backward, node-graph clip", true, false, backward},
      {"backward, while playing", false, true, backward},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandFixture f;
    update_media_pool(f.engine, pool_from({{"assets", json::array({{{"id", "v"}, {"name", "v"}, {"type", "video"},
                                                                    {"duration", 3},
                                                                    {"path", fixture_path("h264_bframes.mp4")}}})}}));
    if (c.graph) update_node_graphs(f.engine, graphs_from(json::array({graph()})));
    update_timelines(f.engine, one_clip(c.graph));
    seek_to(f.engine, c.playing ? 0 : 70);
    f.drawn();
    if (c.playing) {
      start_playback(f.engine);
      f.events.wait_until([](const std::vector<json>& frames) { return frames.back()["playback"]["currentFrame"] == 2; });
    }

    // From the first seek on, each clip upload (a picture about to be shown) brings the next seek.
    auto next = std::make_shared<std::atomic<std::size_t>>(1);
    const std::vector<std::int64_t> targets = c.targets;
    f.on_act([&f, next, targets](Act act, std::uint64_t) {
      if (act != Act::upload) return;
      const std::size_t i = next->fetch_add(1);
      if (i < targets.size()) f.command([&](Engine e) { seek_to(e, targets[i]); });
    });
    // The first seek's generation, and every number handed over or started after it.
    const std::uint64_t first_sequence = f.engine.sequence() + 1;
    f.command([&](Engine e) { seek_to(e, targets.front()); });
    // Paused, the last frame sought is the last frame shown; playing, the frame after it follows.
    const std::int64_t last = c.playing ? targets.back() + 1 : targets.back();
    f.events.wait_until([&](const std::vector<json>& all) {
      return next->load() >= targets.size() && !all.empty() &&
             all.back()["sequence"].get<std::uint64_t>() >= f.engine.sequence() &&
             all.back()["playback"]["currentFrame"] == last;
    });
    f.on_act(nullptr);
    if (c.playing) f.command([](Engine e) { stop_playback(e); });
    f.drawn();

    // The pictures from the first seek to the last frame sought.
    std::vector<std::int64_t> shown;
    for (const json& frame : f.events.frames()) {
      if (frame["sequence"].get<std::uint64_t>() < first_sequence) continue;  // before the seeks
      shown.push_back(frame["playback"]["currentFrame"].get<std::int64_t>());
      if (shown.back() == targets.back()) break;
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), targets.back());
    // Pictures kept coming while the seeks did, each for a frame sought, in the order sought (never
    // one already passed), and the last frame sought was drawn.
    std::size_t place = 0;
    for (const std::int64_t at : shown) {
      const auto found = std::find(targets.begin() + static_cast<std::ptrdiff_t>(place), targets.end(), at);
      ASSERT_NE(found, targets.end()) << "frame " << at << " out of order";
      place = static_cast<std::size_t>(found - targets.begin()) + 1;
    }
    EXPECT_GE(shown.size(), targets.size() / 2);
    // Paused, each seek came while the picture for the one before was on its way: every frame
    // sought was shown.
    if (!c.playing) {
      EXPECT_EQ(shown, targets);
    }
    const auto frames = f.events.frames();
    EXPECT_EQ(frames.back()["sequence"].get<std::uint64_t>(), f.engine.sequence());
    EXPECT_EQ(f.gpu->log().draws.back(), std::vector<std::string>{"c"});
    if (!c.playing) {
      EXPECT_EQ(f.engine.current_frame(), targets.back());
    }
  }
}

// A seek is also how the page gives the screen back to the timeline after showing something else
// on it (a media-page source frame). Such a seek, to the very frame the loop has just drawn, comes
// after the drawing and before the loop is done with its first picture: the frame is drawn again.
TEST(Scrub, ASeekToTheFrameJustDrawnDrawsItAgain) {
  CommandFixture f;
  update_media_pool(f.engine, pool_from({{"assets", json::array({{{"id", "v"}, {"name", "v"}, {"type", "video"},
                                                                  {"duration", 3},
                                                                  {"path", fixture_path("h264_bframes.mp4")}}})}}));
  update_timelines(f.engine, one_clip(false));
  seek_to(f.engine, 70);
  f.drawn();

  const std::size_t uploads = f.gpu->log().uploads.size();
  auto once = std::make_shared<std::atomic<bool>>(false);
  f.on_act([&f, once](Act act, std::uint64_t) {
    if (act != Act::emit || once->exchange(true)) return;
    // Drawn, not yet reported: the screen is taken behind the engine's back, then handed back.
    f.gpu->drop_all_visuals();
    f.command([](Engine e) { seek_to(e, 40); });
  });
  f.command([](Engine e) { seek_to(e, 40); });
  f.events.wait_until([&](const std::vector<json>& all) {
    return once->load() && all.back()["sequence"].get<std::uint64_t>() >= f.engine.sequence();
  });
  f.on_act(nullptr);
  f.drawn();

  EXPECT_TRUE(f.gpu->has_visual("c")) << "the frame sought was not drawn again";
  EXPECT_EQ(f.gpu->log().uploads.size(), uploads + 2);
  EXPECT_EQ(f.gpu->log().draws.back(), std::vector<std::string>{"c"});
  EXPECT_EQ(f.events.frames().back()["playback"]["currentFrame"], 40);
}

}  // namespace
}  // namespace velto::engine
