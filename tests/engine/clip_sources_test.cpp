// Clip-source preparation on the media fixtures: the asset match, source times and indices, the
// decoders per (track, asset), the drawn states that spare unchanged clips a decode (and when
// they do not), node-graph clips, and clips that cannot be served.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "rework/engine/clip_sources.h"
#include "rework/engine/engine_commands.h"
#include "rework/engine/engine_state.h"
#include "rework/video/video_decoder.h"

namespace velto::engine {
namespace {

using nlohmann::json;
using namespace testing;  // the engine fixture and its readers

json video_clip(const std::string& id, const std::string& asset, json extra = json::object()) {
  json clip = {{"type", "video"}, {"id", id},     {"assetId", asset}, {"name", id},       {"inPoint", 0},
               {"outPoint", 50},  {"groupId", 0}, {"startFrame", 0},  {"speed", 1}};
  clip.update(extra);
  return clip;
}

json timeline_of(json video_tracks, double fps = 25) {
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
                                   {"path", fixture_path("h264_bframes.mp4")}, {"hash", "hash-v"}},
                                  {{"id", "nopath"}, {"name", "n"}, {"type", "video"}, {"duration", 3}}})}};
}

json graph(const std::string& id, const std::string& node) {
  return {{"id", id},
          {"name", id},
          {"nodes", json::array({{{"id", node}, {"kind", "combineRgb"}}, {{"id", "out"}, {"kind", "output"}}})},
          {"edges", json::array({{{"id", "e1"}, {"fromNode", node}, {"fromSocket", "color"}, {"toNode", "out"},
                                  {"toSocket", "color"}}})}};
}

TEST(ClipSources, AssetMatchSourceTimesAndIndices) {
  const model::MediaPool assets = pool_from({{"assets", json::array({{{"id", "x"}, {"name", "a"}, {"type", "video"}, {"duration", 1}},
                                                                    {{"id", "y"}, {"name", "b"}, {"type", "video"}, {"duration", 1}, {"hash", "x"}}})}});
  EXPECT_EQ(find_asset(assets.assets, "x")->name, "a");  // the earlier asset by id wins over a later hash
  const model::MediaPool reversed = pool_from({{"assets", json::array({{{"id", "y"}, {"name", "b"}, {"type", "video"}, {"duration", 1}, {"hash", "x"}},
                                                                      {{"id", "x"}, {"name", "a"}, {"type", "video"}, {"duration", 1}}})}});
  EXPECT_EQ(find_asset(reversed.assets, "x")->name, "b");
  EXPECT_EQ(find_asset(reversed.assets, "z"), nullptr);

  const auto clips = timelines_from(timeline_of(json::array({track(
      "v1", json::array({video_clip("c", "v", {{"inPoint", 48}, {"speed", 2}}),
                         {{"type", "image"}, {"id", "i"}, {"assetId", "v"}, {"name", "i"}, {"inPoint", 0}, {"outPoint", 50}, {"groupId", 0}}}))})));
  const model::Clip& video = clips[0].video_track[0].clips[0];
  const model::Clip& image = clips[0].video_track[0].clips[1];
  EXPECT_DOUBLE_EQ(source_seconds(video, 10, 24), 68.0 / 24.0);
  EXPECT_EQ(source_index(source_seconds(video, 10, 24), 30, 0.0), 85);
  EXPECT_DOUBLE_EQ(source_seconds(image, 12, 24), 0.5);
  EXPECT_DOUBLE_EQ(source_seconds(image, 12, std::nan("")), 12.0);
  EXPECT_EQ(source_index(-0.5, 3, 0.0), -2);  // no clamp at 0; halves away from zero
  // A clip trimmed to the end of a 12 s, 25 fps file: its last timeline frame lands in the last
  // source frame's span and keeps that frame; at the end itself the index runs past it.
  EXPECT_EQ(source_index(11.98, 25, 12.0), 299);
  EXPECT_EQ(source_index(11.99, 25, 12.0), 299);
  EXPECT_EQ(source_index(12.0, 25, 12.0), 300);
  EXPECT_EQ(source_index(11.99, 25, 0.0), 300);
}

TEST(ClipSources, AudioSourceUnderATrack) {
  EngineSnapshot snapshot;
  snapshot.assets = pool_from(pool()).assets;
  json audio = {{"type", "audio"}, {"id", "a"}, {"assetId", "hash-v"}, {"name", "a"}, {"inPoint", 10},
                {"outPoint", 60},  {"groupId", 0}, {"startFrame", 100}};
  json t = timeline_of(json::array());
  t[0]["audioTrack"] = json::array({track("A1", json::array({audio}))});
  snapshot.timelines = timelines_from(t);
  const auto source = audio_source_at(snapshot, "A1", 125, 25);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->asset_id, "v");
  EXPECT_DOUBLE_EQ(source->seconds, 35.0 / 25.0);
  EXPECT_FALSE(audio_source_at(snapshot, "A1", 99, 25));
  EXPECT_FALSE(audio_source_at(snapshot, "A2", 125, 25));
}

TEST(ClipSources, UnchangedClipsAreDrawnAgainWithoutADecode) {
  EngineFixture f;
  update_frame_cache_budget(f.engine, 64);
  update_media_pool(f.engine, pool_from(pool()));
  update_timelines(f.engine, timelines_from(timeline_of(json::array({track("v1", json::array({video_clip("c", "hash-v")}))}))));
  seek_to(f.engine, 10);
  f.drawn();
  const auto first = f.gpu->log();
  ASSERT_FALSE(first.uploads.empty());
  EXPECT_EQ(first.upload_sizes.back(), 160U);
  EXPECT_EQ(first.draws.back(), std::vector<std::string>{"c"});
  {
    std::lock_guard lock(f.engine.shared()->decoders.mutex);
    EXPECT_EQ(f.engine.shared()->decoders.entries.count({"v1", "v"}), 1U);  // keyed by the asset's id
  }

  // A command that changes nothing visible redraws from the visuals.
  set_loop_enabled(f.engine, true);
  f.drawn();
  EXPECT_EQ(f.gpu->log().uploads.size(), first.uploads.size());
  EXPECT_EQ(f.gpu->log().draws.back(), std::vector<std::string>{"c"});

  // A visual dropped behind the engine's back is prepared again (from the CPU cache).
  f.gpu->drop_all_visuals();
  set_loop_enabled(f.engine, false);
  f.drawn();
  EXPECT_EQ(f.gpu->log().uploads.size(), first.uploads.size() + 1);
  EXPECT_GE(f.engine.shared()->frame_cache.size(), 1U);

  // A timeline without the clip drops its decoder.
  update_timelines(f.engine, {});
  f.drawn();
  std::lock_guard lock(f.engine.shared()->decoders.mutex);
  EXPECT_TRUE(f.engine.shared()->decoders.entries.empty());
}

// Without a CPU frame cache that keeps it, a frame is converted straight into upload memory; with
// one, it is converted whole and kept for the next time.
TEST(ClipSources, FramesGoStraightToUploadMemoryUnlessTheCpuCacheKeepsThem) {
  for (const std::uint32_t budget_mb : {0U, 64U}) {
    SCOPED_TRACE(budget_mb);
    EngineFixture f;
    if (budget_mb > 0) update_frame_cache_budget(f.engine, budget_mb);
    update_media_pool(f.engine, pool_from(pool()));
    update_timelines(f.engine, timelines_from(timeline_of(json::array({track("v1", json::array({video_clip("c", "v")}))}))));
    // Frame 0 first: a seek that comes while its picture is on the way would have it shown too.
    f.drawn();
    const std::size_t before = f.gpu->log().staged.size();
    const std::size_t cached = f.engine.shared()->frame_cache.size();
    seek_to(f.engine, 12);
    f.drawn();
    const auto log = f.gpu->log();
    ASSERT_EQ(log.staged.size(), before + 1);
    EXPECT_EQ(log.upload_sizes.back(), 160U);
    EXPECT_EQ(log.staged.back(), budget_mb == 0);
    EXPECT_EQ(f.engine.shared()->frame_cache.size(), cached + (budget_mb == 0 ? 0U : 1U));
    // Kept or not, the conversion's answer goes with the frame: an upload of a kept frame need
    // not look at every pixel's alpha.
    EXPECT_TRUE(log.opaque.back()) << "a picture without alpha is opaque";
    if (budget_mb > 0) {
      seek_to(f.engine, 30);
      f.drawn();
      seek_to(f.engine, 12);
      f.drawn();
      const auto again = f.gpu->log();
      ASSERT_FALSE(again.staged.back());
      EXPECT_TRUE(again.opaque.back()) << "a frame found in the CPU cache keeps its opacity";
    }
  }
}

// While playing, each frame's clip is decoded and uploaded ahead of its frame: every frame is
// drawn, once, in order, and each upload is a frame's own.
TEST(ClipSources, PlaybackUploadsEachFrameOnceAhead) {
  EngineFixture f;
  update_media_pool(f.engine, pool_from(pool()));
  update_timelines(f.engine, timelines_from(timeline_of(json::array({track("v1", json::array({video_clip("c", "v")}))}))));
  seek_to(f.engine, 40);
  f.drawn();
  const std::size_t before = f.gpu->log().uploads.size();
  start_playback(f.engine);
  const std::uint64_t sequence = f.engine.sequence();
  const auto frames = f.events.wait_until([sequence](const std::vector<json>& all) {
    return !all.empty() && all.back()["sequence"] == sequence && !all.back()["playback"]["isPlaying"].get<bool>();
  });
  std::vector<std::int64_t> shown;
  for (const json& frame : frames) {
    if (frame["sequence"] == sequence) shown.push_back(frame["playback"]["currentFrame"].get<std::int64_t>());
  }
  EXPECT_EQ(shown, (std::vector<std::int64_t>{40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 49}));
  // Frames 41 to 49 each needed a new picture; frame 40 was drawn already and the stop repeats 49.
  EXPECT_EQ(f.gpu->log().uploads.size(), before + 9);
}

// The playing loop takes the warmer's decoder of a pair (and gives it its own) only where that one
// reaches the frame with less decoding and no job holds it.
TEST(ClipSources, TheLoopTakesTheWarmersDecoderWhereItStandsNearer) {
  struct Case {
    const char* what;
    std::int64_t own_at;
    std::int64_t warmer_at;
    bool warmer_busy;
    bool takes_warmer;
  };
  const std::int64_t index = 21;
  for (const Case& c : {Case{"its own decodes on from far back", 0, 20, false, true},
                        Case{"its own would seek back", 40, 20, false, true},
                        Case{"its own stands nearer", 20, 10, false, false},
                        Case{"the warmer's would seek back", 0, 40, false, false},
                        Case{"the warmer's is decoding", 0, 20, true, false}}) {
    SCOPED_TRACE(c.what);
    EngineFixture f;
    EngineShared& shared = *f.engine.shared();
    const auto opened_at = [](std::int64_t frame) {
      auto entry = std::make_shared<DecoderEntry>(media::VideoDecoder::open(fixture_path("h264_bframes.mp4")).value());
      EXPECT_TRUE(entry->decoder.get_at(frame).ok());
      return entry;
    };
    const auto own = opened_at(c.own_at);
    const auto warmer = opened_at(c.warmer_at);
    const DecoderKey key{"v1", "v"};
    shared.decoders.entries[key] = own;
    shared.warmer_decoders.entries[key] = warmer;
    std::unique_lock busy(warmer->mutex, std::defer_lock);
    if (c.warmer_busy) busy.lock();
    const auto taken = nearer_decoder(shared, key, own, index);
    EXPECT_EQ(taken, c.takes_warmer ? warmer : own);
    EXPECT_EQ(shared.decoders.entries[key], c.takes_warmer ? warmer : own);
    EXPECT_EQ(shared.warmer_decoders.entries[key], c.takes_warmer ? own : warmer);
  }
}

// Frames of forward playback go straight to upload memory even with a CPU cache (they come again
// only after a seek back); a loop region's frames, which come round again, are kept, but only in
// room left in the budget: in a region larger than the budget, each frame kept by evicting another
// would itself be evicted before its pass came back to it (a slower pass than without the cache).
TEST(ClipSources, PlaybackKeepsOnlyALoopRegionsFramesInTheCpuCache) {
  struct Case {
    const char* name;
    std::optional<model::LoopRegion> region;
    std::uint32_t budget_mb;
  };
  // 1 MB holds 13 of the source's frames of 160 x 120, 30 of which the clip shows in its 3 s.
  for (const auto& c : {Case{"to the end", std::nullopt, 64}, Case{"in a loop region", model::LoopRegion{40, 50}, 64},
                        Case{"in a region larger than the budget", model::LoopRegion{1, 90}, 1}}) {
    SCOPED_TRACE(c.name);
    const bool in_region = c.region.has_value();
    const bool fits = c.budget_mb == 64;
    EngineFixture f;
    update_frame_cache_budget(f.engine, c.budget_mb);
    update_media_pool(f.engine, pool_from(pool()));
    update_timelines(f.engine, timelines_from(timeline_of(json::array({track("v1", json::array({video_clip("c", "v")}))}))));
    if (in_region) {
      set_loop_region(f.engine, *c.region);
      set_loop_enabled(f.engine, true);
    }
    seek_to(f.engine, 40);
    f.drawn();
    const std::size_t uploads = f.gpu->log().uploads.size();
    const std::size_t cached = f.engine.shared()->frame_cache.size();
    start_playback(f.engine);
    const std::uint64_t sequence = f.engine.sequence();
    (void)f.events.wait_until([&](const std::vector<json>& all) {
      const auto playing = std::count_if(all.begin(), all.end(), [&](const json& frame) {
        return frame["sequence"] == sequence && frame["playback"]["isPlaying"].get<bool>();
      });
      return playing >= (fits ? 10 : 60) && (in_region || !all.back()["playback"]["isPlaying"].get<bool>());
    });
    stop_playback(f.engine);
    f.drawn();
    const auto log = f.gpu->log();
    ASSERT_GE(log.uploads.size(), uploads + 9);
    const auto staged = std::count(log.staged.begin() + static_cast<std::ptrdiff_t>(uploads), log.staged.end(), true);
    if (in_region && fits) {
      EXPECT_EQ(staged, 0);
      EXPECT_GE(f.engine.shared()->frame_cache.size(), cached + 9);
    } else if (in_region) {
      // The frames kept first stay (the next pass finds them); the rest go to upload memory.
      EXPECT_GT(staged, 0);
      EXPECT_LE(f.engine.shared()->frame_cache.used_bytes(), f.engine.shared()->frame_cache.budget_bytes());
      EXPECT_GE(f.engine.shared()->frame_cache.size(), 12U);
    } else {
      EXPECT_EQ(staged, static_cast<std::ptrdiff_t>(log.uploads.size() - uploads));
      EXPECT_EQ(f.engine.shared()->frame_cache.size(), cached);
    }
  }
}

TEST(ClipSources, NodeGraphChangesShowAtOnce) {
  EngineFixture f;
  update_media_pool(f.engine, pool_from(pool()));
  update_node_graphs(f.engine, graphs_from(json::array({graph("g", "rgb")})));
  auto with_graph = timeline_of(json::array({track("v1", json::array({video_clip("c", "v", {{"nodeGraphId", "g"}, {"startFrame", 25}})}))}));
  update_timelines(f.engine, timelines_from(with_graph));
  seek_to(f.engine, 50);
  f.drawn();
  auto log = f.gpu->log();
  ASSERT_EQ(log.graph_updates, std::vector<std::string>{"c:g"});
  EXPECT_FLOAT_EQ(log.last_time_x, 2.0F);  // timeline frame 50 at 25 fps
  EXPECT_FLOAT_EQ(log.last_time_y, 50.0F);

  // The same frame with an edited graph: prepared again.
  update_node_graphs(f.engine, graphs_from(json::array({graph("g", "rgb2")})));
  f.drawn();
  EXPECT_EQ(f.gpu->log().graph_updates.size(), 2U);

  // Each step below waits for its own frame, so that each counts its own preparations.
  seek_to(f.engine, 74);  // the clip's last frame: local 49
  f.drawn();
  EXPECT_EQ(f.gpu->log().graph_updates.size(), 3U);
  EXPECT_FLOAT_EQ(f.gpu->log().last_time_y, 74.0F);

  // The same local frame, but the clip moved on the timeline: its time input changed. (Moved 5
  // frames earlier, the timeline ends at 70, so the playhead is clamped to 69: local 49 again.)
  with_graph[0]["videoTrack"][0]["clips"][0]["startFrame"] = 20;
  update_timelines(f.engine, timelines_from(with_graph));
  f.drawn();
  EXPECT_EQ(f.engine.current_frame(), 69);
  EXPECT_EQ(f.gpu->log().graph_updates.size(), 4U);
  EXPECT_FLOAT_EQ(f.gpu->log().last_time_y, 69.0F);

  // The graph removed from the clip: its graph visual goes, the plain frame is uploaded.
  with_graph[0]["videoTrack"][0]["clips"][0].erase("nodeGraphId");
  update_timelines(f.engine, timelines_from(with_graph));
  f.drawn();
  log = f.gpu->log();
  EXPECT_EQ(log.graph_drops, std::vector<std::string>{"c"});
  EXPECT_EQ(log.uploads.size(), 1U);
  EXPECT_EQ(log.draws.back(), std::vector<std::string>{"c"});
}

TEST(ClipSources, ClipsThatCannotBeServedAreListedButNotDrawn) {
  EngineFixture f;
  update_media_pool(f.engine, pool_from(pool()));
  update_node_graphs(f.engine, {});
  // From the push on: the unknown asset is reported once, at the first frame that meets it.
  ::testing::internal::CaptureStderr();
  update_timelines(f.engine, timelines_from(timeline_of(json::array({track(
                                 "v1", json::array({video_clip("ghost", "nothing"), video_clip("nopath", "nopath"),
                                                    video_clip("nograph", "v", {{"nodeGraphId", "missing"}}),
                                                    video_clip("ok", "v")}))}))));
  seek_to(f.engine, 3);
  const auto frames = f.drawn();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("engine: clip ghost references unknown asset nothing"), std::string::npos) << err;
  EXPECT_NE(err.find("engine: asset nopath has no path on disk"), std::string::npos) << err;
  EXPECT_NE(err.find("engine: clip nograph references unknown node graph missing"), std::string::npos) << err;
  const json& active = frames.back()["activeClips"];
  for (const char* id : {"ghost", "nopath", "nograph", "ok"}) EXPECT_TRUE(active.contains(id)) << id;
  EXPECT_EQ(f.gpu->log().draws.back(), std::vector<std::string>{"ok"});
}

// A clip naming an unknown asset is reported once, not at every frame it is evaluated at; again
// once it names another unknown asset, and again when its asset, found for a while, goes missing.
TEST(ClipSources, UnknownAssetIsReportedOncePerClipUntilItChanges) {
  EngineFixture f;
  const auto timeline_with = [](const std::string& ghost_asset) {
    return timelines_from(timeline_of(json::array({track(
        "v1", json::array({video_clip("g1", ghost_asset), video_clip("g2", "nothing"), video_clip("ok", "v")}))})));
  };
  const auto count = [](const std::string& text, const std::string& line) {
    std::size_t n = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  };
  const auto frames_at = [&f](std::initializer_list<std::int64_t> frames) {
    for (const std::int64_t frame : frames) {
      seek_to(f.engine, frame);
      f.drawn();
    }
  };
  json with_nothing = pool();
  with_nothing["assets"].push_back({{"id", "nothing"}, {"name", "n"}, {"type", "video"}, {"duration", 3},
                                    {"path", fixture_path("h264_bframes.mp4")}});
  ::testing::internal::CaptureStderr();
  update_media_pool(f.engine, pool_from(pool()));
  update_timelines(f.engine, timeline_with("nothing"));
  frames_at({1, 2, 3});
  update_timelines(f.engine, timeline_with("elsewhere"));
  frames_at({4, 5});
  update_media_pool(f.engine, pool_from(with_nothing));  // g2's asset found
  frames_at({6, 7});
  update_media_pool(f.engine, pool_from(pool()));  // and gone again
  frames_at({8, 9});
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(err, "engine: clip g1 references unknown asset nothing\n"), 1U) << err;
  EXPECT_EQ(count(err, "engine: clip g1 references unknown asset elsewhere\n"), 1U) << err;
  EXPECT_EQ(count(err, "engine: clip g2 references unknown asset nothing\n"), 2U) << err;
  EXPECT_EQ(count(err, "references unknown asset"), 4U) << err;
  EXPECT_EQ(f.gpu->log().draws.back(), std::vector<std::string>{"ok"});
}

// A file that cannot be opened is reported once per clip, not at every frame that meets it (it is
// tried again at each: missing_file_test.cpp).
TEST(ClipSources, UnopenableFileIsReportedOncePerClip) {
  EngineFixture f;
  json broken = pool();
  broken["assets"][0]["path"] = fixture_path("text.mp4");
  update_media_pool(f.engine, pool_from(broken));
  ::testing::internal::CaptureStderr();
  update_timelines(f.engine, timelines_from(timeline_of(json::array(
                                 {track("v1", json::array({video_clip("c", "v"), video_clip("c2", "v")}))}))));
  for (const std::int64_t frame : {1, 2, 3}) {
    seek_to(f.engine, frame);
    f.drawn();
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string line = "engine: cannot open video decoder for " + fixture_path("text.mp4") + ": ";
  std::size_t lines = 0;
  for (auto at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) ++lines;
  EXPECT_EQ(lines, 2U) << err;  // one for each clip
  EXPECT_TRUE(f.gpu->log().uploads.empty());
  EXPECT_EQ(f.gpu->log().draws.back(), std::vector<std::string>{});
}

}  // namespace
}  // namespace velto::engine
