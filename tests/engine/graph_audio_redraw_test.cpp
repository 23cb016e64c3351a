// A paused node-graph clip whose graph reads an audio track is drawn again when the sound under
// that track changes, and only then: the reads of its audio inputs are part of its drawn state.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "rework/engine/engine_commands.h"
#include "rework/engine/graph_audio_reads.h"

namespace velto::engine {
namespace {

using nlohmann::json;
using namespace testing;  // the engine fixture's parts and readers

// Plays nothing; records what the graphs' audio inputs asked to analyse.
class RecordingAudio final : public AudioPlayback {
 public:
  void sync(AudioSources&, const AudioSyncRequest&) override {}
  std::optional<Result<AudioAnalysis>> analyse(const TrackAudioSource& source) override {
    std::lock_guard lock(mutex_);
    analysed_.push_back(source.asset_id + "@" + std::to_string(source.seconds));
    return std::nullopt;
  }
  std::vector<std::string> analysed() {
    std::lock_guard lock(mutex_);
    return analysed_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> analysed_;
};

struct AudioEngine {
  RecordingSink events;
  std::shared_ptr<RecordingGpu> gpu = std::make_shared<RecordingGpu>();
  std::shared_ptr<RecordingAudio> audio = std::make_shared<RecordingAudio>();
  Runtime runtime;
  EngineState engine{runtime, events, audio, gpu};

  ~AudioEngine() { runtime.shutdown(); }

  // Waits for a frame of the current generation, then for quiet.
  void drawn() {
    const std::uint64_t sequence = engine.sequence();
    events.wait_until([sequence](const std::vector<json>& frames) {
      return std::any_of(frames.begin(), frames.end(),
                         [sequence](const json& f) { return f["sequence"].get<std::uint64_t>() >= sequence; });
    });
    events.settle();
  }
};

json graph_reading(const std::string& track) {
  return json::array({{{"id", "g"},
                       {"name", "g"},
                       {"nodes", json::array({{{"id", "a"}, {"kind", "inputAudio"}, {"trackId", track}},
                                              {{"id", "again"}, {"kind", "inputAudio"}, {"trackId", track}},
                                              {{"id", "none"}, {"kind", "inputAudio"}, {"trackId", ""}},
                                              {{"id", "rgb"}, {"kind", "combineRgb"}},
                                              {{"id", "out"}, {"kind", "output"}}})},
                       {"edges", json::array({{{"id", "e1"}, {"fromNode", "a"}, {"fromSocket", "level"},
                                               {"toNode", "rgb"}, {"toSocket", "r"}},
                                              {{"id", "e2"}, {"fromNode", "rgb"}, {"fromSocket", "color"},
                                               {"toNode", "out"}, {"toSocket", "color"}}})}}});
}

json pool() {
  return {{"assets", json::array({{{"id", "v"}, {"name", "v"}, {"type", "video"}, {"duration", 3},
                                   {"path", fixture_path("h264_bframes.mp4")}},
                                  {{"id", "s"}, {"name", "s"}, {"type", "audio"}, {"duration", 3},
                                   {"path", fixture_path("cover.mp3")}}})}};
}

// A graph clip over frames 0 to 49 on a 25 fps timeline; the sound on track "music" from
// `sound_start`, or no sound at all.
json timeline(std::optional<std::int64_t> sound_start) {
  const json graph_clip = {{"type", "video"}, {"id", "c"},         {"assetId", "v"},       {"name", "c"},
                           {"inPoint", 0},    {"outPoint", 50},    {"groupId", 0},         {"startFrame", 0},
                           {"speed", 1},      {"nodeGraphId", "g"}};
  json sounds = json::array();
  if (sound_start) {
    sounds.push_back({{"type", "audio"}, {"id", "s1"},      {"assetId", "s"}, {"name", "s1"},
                      {"inPoint", 0},    {"outPoint", 50}, {"groupId", 0},   {"startFrame", *sound_start}});
  }
  return json::array({{{"id", "t"},
                       {"name", "T"},
                       {"audioTrack", json::array({{{"id", "music"}, {"name", "music"}, {"clips", sounds}}})},
                       {"videoTrack", json::array({{{"id", "v1"}, {"name", "v1"}, {"clips", json::array({graph_clip})}}})},
                       {"fps", 25},
                       {"width", 160},
                       {"height", 120}}});
}

TEST(GraphAudioReads, EachNamedTrackOnceWithTheSoundUnderIt) {
  EngineSnapshot snapshot;
  snapshot.assets = pool_from(pool()).assets;
  snapshot.timelines = timelines_from(timeline(5));
  const model::NodeGraph graph = graphs_from(graph_reading("music")).front();
  const std::vector<GraphAudioRead> at_10 = graph_audio_reads(snapshot, graph, 10, 25);
  ASSERT_EQ(at_10.size(), 1U);
  EXPECT_EQ(at_10[0].track_id, "music");
  EXPECT_EQ(at_10[0].asset_id, "s");
  EXPECT_DOUBLE_EQ(at_10[0].seconds, 0.2);  // local frame 5 at 25 fps
  // Before the sound starts, the track reads silence.
  EXPECT_EQ(graph_audio_reads(snapshot, graph, 2, 25), (std::vector<GraphAudioRead>{{"music", "", "", 0.0}}));
}

TEST(GraphAudioReads, PausedGraphClipIsDrawnAgainWhenTheSoundUnderItChanges) {
  AudioEngine f;
  update_media_pool(f.engine, pool_from(pool()));
  update_node_graphs(f.engine, graphs_from(graph_reading("music")));
  update_timelines(f.engine, timelines_from(timeline(0)));
  seek_to(f.engine, 10);
  f.drawn();
  const std::size_t first = f.gpu->log().graph_updates.size();
  ASSERT_GE(first, 1U);
  EXPECT_EQ(f.audio->analysed().back(), "s@" + std::to_string(0.4));

  // A change that leaves the sound alone draws the clip from its visual as it is.
  set_loop_enabled(f.engine, false);
  f.drawn();
  EXPECT_EQ(f.gpu->log().graph_updates.size(), first);

  // The sound moved under the paused clip: analysed at its new time and drawn again.
  update_timelines(f.engine, timelines_from(timeline(5)));
  f.drawn();
  EXPECT_EQ(f.gpu->log().graph_updates.size(), first + 1);
  EXPECT_EQ(f.audio->analysed().back(), "s@" + std::to_string(0.2));

  // The sound removed: drawn again, without its analysis.
  const std::size_t analyses = f.audio->analysed().size();
  update_timelines(f.engine, timelines_from(timeline(std::nullopt)));
  f.drawn();
  EXPECT_EQ(f.gpu->log().graph_updates.size(), first + 2);
  EXPECT_EQ(f.audio->analysed().size(), analyses);
}

}  // namespace
}  // namespace velto::engine
