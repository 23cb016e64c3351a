// A node-graph edit while paused shows at the same frame through velto-headless --backend=real:
// after each update_node_graphs (and the page's recompile_node_graph), the frame drawn for the
// restart shows the edited graph, whether the edit changed the shader text (a connection) or only
// a parameter's value (a uniform).

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixture_video.h"
#include "frame_files.h"
#include "headless_session.h"
#include "software_vulkan.h"

namespace velto::testing {
namespace {

using nlohmann::json;

TEST(HeadlessGraphEdit, PausedFrameFollowsEachEdit) {
  ASSERT_TRUE(use_software_vulkan());
  PausedGraphClip session;
  ASSERT_NO_FATAL_FAILURE(session.show());
  HeadlessSession& host = session.host;

  // The colour in the middle of the latest written frame (the surface is 1280 x 720).
  auto middle = [&] {
    const std::vector<std::uint8_t> pixels = png_pixels(latest_frame(session.frames), session.scratch.path());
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
    const std::uint64_t before = (*session.drawn)["payload"]["sequence"].get<std::uint64_t>();
    ASSERT_EQ(host.request("update_node_graphs", {{"nodeGraphs", json::array({step.graph})}})["ok"], nullptr) << step.what;
    host.request("recompile_node_graph", {{"graph", step.graph}});
    session.drawn = host.wait_event(frame_after(before));
    ASSERT_TRUE(session.drawn) << step.what;
    EXPECT_EQ((*session.drawn)["payload"]["playback"]["currentFrame"], 10) << step.what;
    EXPECT_EQ(middle(), step.shown) << step.what;
  }
  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace velto::testing
