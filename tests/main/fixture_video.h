#pragma once
// The 160 x 120, 25 fps H.264 media fixture in a velto-headless session on the real backend: the
// session readied with it, a clip of it on a one-track timeline, the colour graph a clip can be
// drawn through, and a session paused on such a clip.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frame_files.h"
#include "headless_session.h"

namespace velto::testing {

// Waits for the backend, sets the project and the preview to 160 x 120 and puts the fixture in the
// media pool as asset "v" (3 s). Fails fatally on a wrong answer: call in ASSERT_NO_FATAL_FAILURE.
inline void load_fixture_video(HeadlessSession& host) {
  using nlohmann::json;
  const std::string video = std::string(VELTO_MEDIA_FIXTURES) + "/h264_bframes.mp4";
  ASSERT_EQ(host.request("wait_for_backend_ready"), (json{{"id", 1}, {"ok", nullptr}}));
  ASSERT_EQ(host.request("set_project_size", {{"width", 160}, {"height", 120}})["ok"], nullptr);
  ASSERT_EQ(host.request("set_preview_rect", {{"x", 0}, {"y", 0}, {"width", 160}, {"height", 120}})["ok"], nullptr);
  const json assets = json::array({{{"id", "v"}, {"name", "v"}, {"type", "video"}, {"duration", 3}, {"path", video}}});
  ASSERT_EQ(host.request("update_media_pool", {{"mediaPool", {{"assets", assets}}}})["ok"], nullptr);
}

// Video clip "c" of asset "v": 30 frames from frame 0 at full size, with `changes` laid over it.
inline nlohmann::json fixture_clip(const nlohmann::json& changes) {
  nlohmann::json clip = {{"type", "video"}, {"id", "c"}, {"assetId", "v"}, {"name", "c"}, {"inPoint", 0},
                         {"outPoint", 30}, {"groupId", 0}, {"startFrame", 0}, {"speed", 1},
                         {"transform", {{"x", 0}, {"y", 0}, {"scaleX", 1}, {"scaleY", 1}, {"rotation", 0}, {"opacity", 1}}}};
  clip.update(changes);
  return clip;
}

// The timelines argument: one 25 fps 160 x 120 timeline with `video` on its video track and, when
// given, `audio` on its audio track.
inline nlohmann::json timelines_with(const nlohmann::json& video, const nlohmann::json& audio = nullptr) {
  using nlohmann::json;
  json audio_tracks = json::array();
  if (!audio.is_null()) audio_tracks.push_back({{"id", "a1"}, {"name", "A1"}, {"clips", json::array({audio})}});
  return json::array({{{"id", "t"}, {"name", "T"}, {"audioTrack", audio_tracks},
                       {"videoTrack", json::array({{{"id", "v1"}, {"name", "V1"}, {"clips", json::array({video})}}})},
                       {"fps", 25}, {"width", 160}, {"height", 120}}});
}

// Graph "fx": a colour parameter of value `colour`, connected to the output's colour or not.
inline nlohmann::json colour_graph(const std::array<double, 4>& colour, bool connected) {
  using nlohmann::json;
  json edges = json::array();
  if (connected) {
    edges.push_back({{"id", "e1"}, {"fromNode", "p"}, {"fromSocket", "value"}, {"toNode", "out"}, {"toSocket", "color"}});
  }
  return {{"id", "fx"},
          {"name", "fx"},
          {"nodes", json::array({{{"id", "p"}, {"kind", "inputParameter"}, {"valueType", "color"},
                                  {"default", {{"type", "color"}, {"value", colour}}}},
                                 {{"id", "out"}, {"kind", "output"}}})},
          {"edges", edges}};
}

// velto-headless writing its frames into a scratch folder, showing clip "c" (75 frames) drawn through
// graph "fx" in green, paused at frame 10. Start the software GPU first (use_software_vulkan).
struct PausedGraphClip {
  ScratchDir scratch;
  std::filesystem::path frames = scratch.path() / "frames";
  bool frames_made = std::filesystem::create_directories(frames);  // before the host starts writing
  HeadlessSession host{VELTO_HEADLESS_PATH, {"--backend=real", "--frames", frames.string(), "--linger", "0"}};
  nlohmann::json clip = fixture_clip({{"outPoint", 75}, {"nodeGraphId", "fx"}});
  std::optional<nlohmann::json> drawn;  // the frame-ready event of frame 10, once shown

  // Loads the fixture video, the graph and the clip and seeks to frame 10, whose event it keeps in
  // `drawn`. Fails fatally on a wrong answer or when frame 10 never comes: call in
  // ASSERT_NO_FATAL_FAILURE.
  void show() {
    using nlohmann::json;
    ASSERT_NO_FATAL_FAILURE(load_fixture_video(host));
    ASSERT_EQ(host.request("update_node_graphs", {{"nodeGraphs", json::array({colour_graph({0, 1, 0, 1}, true)})}})["ok"],
              nullptr);
    ASSERT_EQ(host.request("update_timelines", {{"timelines", timelines_with(clip)}})["ok"], nullptr);
    ASSERT_EQ(host.request("seek_to", {{"frame", 10}})["ok"], nullptr);
    drawn = host.wait_event([](const json& e) {
      return e["event"] == "frame-ready" && e["payload"]["playback"]["currentFrame"] == 10;
    });
    ASSERT_TRUE(drawn);
  }
};

// Matches a frame-ready event of a sequence after `sequence`.
inline std::function<bool(const nlohmann::json&)> frame_after(std::uint64_t sequence) {
  return [sequence](const nlohmann::json& e) {
    return e["event"] == "frame-ready" && e["payload"]["sequence"].get<std::uint64_t>() > sequence;
  };
}

}  // namespace velto::testing
