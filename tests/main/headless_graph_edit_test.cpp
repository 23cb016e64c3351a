// A node-graph edit while paused shows at the same frame through velto-headless --backend=real:
// after each update_node_graphs (and the page's recompile_node_graph), the frame drawn for the
// restart shows the edited graph, whether the edit changed the shader text (a connection) or only
// a parameter's value (a uniform).

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frame_files.h"
#include "headless_session.h"

namespace velto::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json colour_graph(const std::array<double, 4>& colour, bool connected) {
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

TEST(HeadlessGraphEdit, PausedFrameFollowsEachEdit) {
  ASSERT_TRUE(fs::exists(kLavapipe)) << "mesa-vulkan-drivers is not installed";
  ::setenv("VK_ICD_FILENAMES", kLavapipe, 1);
  const char* asan = std::getenv("ASAN_OPTIONS");
  ::setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
  ScratchDir scratch;
  const fs::path frames = scratch.path() / "frames";
  fs::create_directories(frames);
  const std::string video = std::string(VELTO_MEDIA_FIXTURES) + "/h264_bframes.mp4";  // 160 x 120, 25 fps

  HeadlessSession host(VELTO_HEADLESS_PATH, {"--backend=real", "--frames", frames.string(), "--linger", "0"});
  ASSERT_EQ(host.request("wait_for_backend_ready"), (json{{"id", 1}, {"ok", nullptr}}));
  ASSERT_EQ(host.request("set_project_size", {{"width", 160}, {"height", 120}})["ok"], nullptr);
  ASSERT_EQ(host.request("set_preview_rect", {{"x", 0}, {"y", 0}, {"width", 160}, {"height", 120}})["ok"], nullptr);
  const json assets = json::array({{{"id", "v"}, {"name", "v"}, {"type", "video"}, {"duration", 3}, {"path", video}}});
  ASSERT_EQ(host.request("update_media_pool", {{"mediaPool", {{"assets", assets}}}})["ok"], nullptr);
  ASSERT_EQ(host.request("update_node_graphs", {{"nodeGraphs", json::array({colour_graph({0, 1, 0, 1}, true)})}})["ok"],
            nullptr);
  const json clip = {{"type", "video"}, {"id", "c"}, {"assetId", "v"}, {"name", "c"}, {"inPoint", 0}, {"outPoint", 75},
                     {"groupId", 0}, {"startFrame", 0}, {"speed", 1}, {"nodeGraphId", "fx"},
                     {"transform", {{"x", 0}, {"y", 0}, {"scaleX", 1}, {"scaleY", 1}, {"rotation", 0}, {"opacity", 1}}}};
  const json timeline = {{"id", "t"}, {"name", "T"}, {"audioTrack", json::array()},
                         {"videoTrack", json::array({{{"id", "v1"}, {"name", "V1"}, {"clips", json::array({clip})}}})},
                         {"fps", 25}, {"width", 160}, {"height", 120}};
  ASSERT_EQ(host.request("update_timelines", {{"timelines", json::array({timeline})}})["ok"], nullptr);
  ASSERT_EQ(host.request("seek_to", {{"frame", 10}})["ok"], nullptr);
  auto drawn = host.wait_event([](const json& e) {
    return e["event"] == "frame-ready" && e["payload"]["playback"]["currentFrame"] == 10;
  });
  ASSERT_TRUE(drawn);

  // The colour in the middle of the latest written frame (the surface is 1280 x 720).
  auto middle = [&] {
    const std::vector<std::uint8_t> pixels = png_pixels(latest_frame(frames), scratch.path());
    const std::size_t at = (60U * 1280U + 80U) * 4U;
    if (pixels.size() < at + 3) return std::array<int, 3>{-1, -1, -1};
    return std::array<int, 3>{pixels[at], pixels[at + 1], pixels[at + 2]};
  };
  EXPECT_EQ(middle(), (std::array<int, 3>{0, 255, 0}));

  struct Step {
    const char* what;
    json graph;
    std::array<int, 3> shown;
  };
  const std::vector<Step> steps = {
      {"a parameter's value", colour_graph({1, 0, 0, 1}, true), {255, 0, 0}},
      {"another value", colour_graph({0, 0, 1, 1}, true), {0, 0, 255}},
      {"the connection taken away", colour_graph({0, 0, 1, 1}, false), {0, 0, 0}},
      {"a new connection", colour_graph({1, 0, 0, 1}, true), {255, 0, 0}},
      {"the same value again", colour_graph({1, 0, 0, 1}, true), {255, 0, 0}},
  };
  for (const Step& step : steps) {
    const std::uint64_t before = (*drawn)["payload"]["sequence"].get<std::uint64_t>();
    ASSERT_EQ(host.request("update_node_graphs", {{"nodeGraphs", json::array({step.graph})}})["ok"], nullptr) << step.what;
    host.request("recompile_node_graph", {{"graph", step.graph}});
    drawn = host.wait_event([before](const json& e) {
      return e["event"] == "frame-ready" && e["payload"]["sequence"].get<std::uint64_t>() > before;
    });
    ASSERT_TRUE(drawn) << step.what;
    EXPECT_EQ((*drawn)["payload"]["playback"]["currentFrame"], 10) << step.what;
    EXPECT_EQ(middle(), step.shown) << step.what;
  }
  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace velto::testing
