// The noise library drawn on software Vulkan: the properties its functions promise, checked on the
// pixels rather than on the frozen texts. Each graph turns |value| × 1000 into a colour channel,
// so a channel at (almost) 0 means the value was (almost) exactly 0 in the shader.

#include "gpu_test_support.h"

#include "graph_builder.h"
#include "webgpu/update_graph_visual.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace velto::gpu {
namespace {

using node_graph_test::GraphBuilder;
using testing::pixel_at;

// A float parameter whose default is `value`.
std::string float_param(std::string_view value) {
  return R"("kind": "inputParameter", "valueType": "float", "default": {"type": "float", "value": )" +
         std::string(value) + "}";
}

std::string noise(std::string_view basis, std::string_view dim) {
  return R"("kind": "noise", "basis": ")" + std::string(basis) + R"(", "dim": ")" + std::string(dim) + "\"";
}

std::string fbm(std::string_view basis) {
  return R"("kind": "fbm", "basis": ")" + std::string(basis) + R"(", "dim": "two")";
}

// Adds the nodes that make `channel` of the colour |from - minus| × 1000 (|from| × 1000 without
// `minus`), from "node.socket" outputs.
void amplified(GraphBuilder& g, const std::string& channel, const std::string& from,
               const std::string& minus = {}) {
  std::string value = from;
  if (!minus.empty()) {
    g.node("d_" + channel, R"("kind": "math", "op": "subtract")");
    g.edge(from, "d_" + channel + ".a").edge(minus, "d_" + channel + ".b");
    value = "d_" + channel + ".result";
  }
  g.node("abs_" + channel, R"("kind": "math", "op": "absolute")");
  g.node("amp_" + channel, R"("kind": "math", "op": "multiply")");
  g.edge(value, "abs_" + channel + ".value")
      .edge("abs_" + channel + ".result", "amp_" + channel + ".a")
      .edge("k.value", "amp_" + channel + ".b")
      .edge("amp_" + channel + ".result", "rgb." + channel);
}

// The shared frame of every graph: the gain 1000, the colour and the output.
GraphBuilder frame() {
  GraphBuilder g;
  g.node("k", float_param("1000")).node("uv", R"("kind": "inputUv")");
  g.node("rgb", R"("kind": "combineRgb")").node("out", R"("kind": "output")");
  g.edge("rgb.color", "out.color");
  return g;
}

// Gradient noise is 0 at every whole-number point, in two and three dimensions.
GraphBuilder perlin_on_the_lattice() {
  GraphBuilder g = frame();
  g.node("one", float_param("1"));
  g.node("p2", R"("kind": "inputParameter", "valueType": "vec2", "default": {"type": "vec2", "value": [3, -7]})");
  g.node("p3", R"("kind": "inputParameter", "valueType": "vec3",
                  "default": {"type": "vec3", "value": [2, 5, -4]})");
  g.node("n2", noise("perlin", "two")).node("n3", noise("perlin", "three"));
  g.edge("p2.value", "n2.position").edge("one.value", "n2.scale");
  g.edge("p3.value", "n3.position").edge("one.value", "n3.scale");
  amplified(g, "r", "n2.value");
  amplified(g, "g", "n3.value");
  return g;
}

// fbm with a gain of 0 is its base noise at p × scale, for both bases; fewer than one octave is 0.
GraphBuilder fbm_gain_zero_and_no_octave() {
  GraphBuilder g = frame();
  g.node("scale", float_param("3.3")).node("five", float_param("5")).node("under_one", float_param("0.9"));
  g.node("two", float_param("2")).node("half", float_param("0.5"));
  for (std::string_view basis : {"perlin", "simplex"}) {
    const std::string b(basis);
    // Gain left unconnected: 0.
    g.node("f_" + b, fbm(basis)).node("n_" + b, noise(basis, "two"));
    g.edge("uv.uv", "f_" + b + ".position").edge("scale.value", "f_" + b + ".scale");
    g.edge("five.value", "f_" + b + ".octaves").edge("two.value", "f_" + b + ".lacunarity");
    g.edge("uv.uv", "n_" + b + ".position").edge("scale.value", "n_" + b + ".scale");
  }
  amplified(g, "r", "f_perlin.value", "n_perlin.value");
  amplified(g, "g", "f_simplex.value", "n_simplex.value");
  g.node("f_none", fbm("perlin"));
  g.edge("uv.uv", "f_none.position").edge("scale.value", "f_none.scale").edge("under_one.value", "f_none.octaves");
  g.edge("two.value", "f_none.lacunarity").edge("half.value", "f_none.gain");
  amplified(g, "b", "f_none.value");
  return g;
}

// The octave count is capped at 8: 8.7 and 100 octaves give the same sum.
GraphBuilder fbm_octave_cap() {
  GraphBuilder g = frame();
  g.node("scale", float_param("3.3")).node("two", float_param("2")).node("half", float_param("0.5"));
  g.node("o8", float_param("8.7")).node("o100", float_param("100"));
  for (const std::string& octaves : {std::string("o8"), std::string("o100")}) {
    const std::string id = "f_" + octaves;
    g.node(id, fbm("simplex"));
    g.edge("uv.uv", id + ".position").edge("scale.value", id + ".scale").edge(octaves + ".value", id + ".octaves");
    g.edge("two.value", id + ".lacunarity").edge("half.value", id + ".gain");
  }
  amplified(g, "r", "f_o8.value", "f_o100.value");
  return g;
}

// Every pixel's red, green and blue, drawn with the graph over a 4 × 4 frame.
std::vector<testing::Rgba> draw(const model::NodeGraph& graph) {
  auto gpu = testing::start_test_gpu();
  gpu.state->set_canvas_size(4, 4);
  gpu.state->set_preview_rect_locked(0, 0, 4, 4);
  const auto errors = update_graph_visual(*gpu.state, "fx", graph, testing::solid(4, 4, {0, 0, 0, 255}), 4, 4,
                                          ClipTransform{}, 0.0F, 0.0F, {});
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].message);
  gpu.state->set_active_clips({"fx"});
  const PresentedFrame frame = gpu.last_frame();
  std::vector<testing::Rgba> pixels;
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) pixels.push_back(pixel_at(frame, x, y));
  }
  return pixels;
}

// At most 13 on the sRGB target is |value| below 0.000004: rounding, not a different result.
constexpr std::uint8_t kNearZero = 13;

TEST(NoiseLibraryOnTheGpu, KeepsThePropertiesItsFunctionsPromise) {
  const struct {
    const char* name;
    GraphBuilder graph;
    int channels;  // how many of red, green, blue carry a value that must be 0
  } cases[] = {
      {"perlin2 and perlin3 on whole-number points", perlin_on_the_lattice(), 2},
      {"fbm with gain 0 against its base noise; fbm of 0.9 octaves", fbm_gain_zero_and_no_octave(), 3},
      {"fbm of 8.7 against 100 octaves", fbm_octave_cap(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pixels = draw(c.graph.build());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      for (int channel = 0; channel < c.channels; ++channel) {
        EXPECT_LE(pixels[i][static_cast<std::size_t>(channel)], kNearZero) << "pixel " << i << " channel " << channel;
      }
    }
  }
}

TEST(NoiseLibraryOnTheGpu, OffTheLatticeEveryBasisAndDimensionVaries) {
  // Guards the test above against a library that is 0 everywhere.
  GraphBuilder g = frame();
  g.node("scale", float_param("3.3")).node("z", float_param("0.37"));
  g.node("sep", R"("kind": "separateVector", "dim": "two")").node("p3", R"("kind": "combineVector", "dim": "three")");
  g.edge("uv.uv", "sep.vector").edge("sep.x", "p3.x").edge("sep.y", "p3.y").edge("z.value", "p3.z");
  const struct {
    const char* channel;
    const char* basis;
    const char* dim;
  } nodes[] = {{"r", "perlin", "two"}, {"g", "simplex", "three"}, {"b", "perlin", "three"}};
  for (const auto& n : nodes) {
    const std::string id = std::string("n_") + n.channel;
    g.node(id, noise(n.basis, n.dim));
    g.edge(std::string(n.dim) == "two" ? "uv.uv" : "p3.vector", id + ".position").edge("scale.value", id + ".scale");
    amplified(g, n.channel, id + ".value");
  }
  const auto pixels = draw(g.build());
  for (std::size_t channel = 0; channel < 3; ++channel) {
    bool varies = false;
    for (const auto& pixel : pixels) varies = varies || pixel[channel] == 255;
    EXPECT_TRUE(varies) << "channel " << channel;
  }
}

}  // namespace
}  // namespace velto::gpu
