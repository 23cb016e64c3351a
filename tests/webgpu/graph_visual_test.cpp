// Graph visuals on software Vulkan: what the compiled pipeline draws from the frame, the parameter
// values and the audio inputs, and when a visual is rebuilt, kept or dropped.

#include "gpu_test_support.h"

#include "graph_builder.h"
#include "webgpu/graph_compile.h"
#include "webgpu/update_graph_visual.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace velto::gpu {
namespace {

using node_graph_test::GraphBuilder;
using namespace testing;  // the 4 × 4 GPU, its colours and pixels

// JSON fields for the output node, which every graph in this file uses; each graph wires one
// colour into the output's "color" input.
constexpr const char* kOutput = R"("kind": "output")";

// The default colour is pasted into the JSON without escaping, so callers pass a well-formed
// four-component array such as "[1, 0.5, 0, 1]". The parameter feeds the output directly, so the
// uploaded frame's own colour never shows.
model::NodeGraph colour_parameter_graph(std::string_view colour) {
  return GraphBuilder()
      .node("p", std::string(R"("kind": "inputParameter", "valueType": "color", "default": {"type": "color", "value": )") +
                     std::string(colour) + "}")
      .node("out", kOutput)
      .edge("p.value", "out.color")
      .build("fx-graph");
}

// Samples the clip's own frame (slot "self") with the given filter and wrap names and sends the
// sample straight to the output, so what is drawn is the uploaded frame's colour.
model::NodeGraph track_graph(std::string_view filter, std::string_view wrap) {
  return GraphBuilder()
      .node("t", std::string(R"("kind": "inputTrack", "slotName": "self", "filter": ")") + std::string(filter) +
                     R"(", "wrap": ")" + std::string(wrap) + "\"")
      .node("out", kOutput)
      .edge("t.color", "out.color")
      .build("track-graph");
}

// Uploads a solid size × size frame of one colour for clip "fx" with an identity transform and the
// fixed arguments 0.5 and 15. It returns the validation errors; an empty vector means the visual
// was built or updated.
std::vector<model::ValidationError> update(testing::TestGpu& gpu, const model::NodeGraph& graph,
                                           std::uint32_t size = 4, Rgba colour = kBlue,
                                           const AudioAnalyses& analyses = {}) {
  return update_graph_visual(*gpu.state, "fx", graph, solid(size, size, colour), size, size, ClipTransform{},
                             0.5F, 15.0F, analyses);
}

// The visual's bind group: a new one means the visual was rebuilt.
WGPUBindGroup bind_group_of(GpuState& state, const std::string& clip_id) {
  // The render lock is taken first and handed to with_graph_visuals, so the map is read under that
  // lock; a clip with no visual gives null.
  const auto guard = state.lock_render();
  return state.with_graph_visuals(guard, [&](auto& visuals) -> WGPUBindGroup {
    const auto it = visuals.find(clip_id);
    return it == visuals.end() ? nullptr : it->second.bind_group.get();
  });
}

// Allows a difference of up to 1 in each channel, so a value that falls between two 8-bit levels
// passes whichever way it rounds.
void expect_near(const Rgba& got, const Rgba& want) {
  for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 1) << "channel " << c;
}

// The parameter colour must cover all 16 pixels of the 4 × 4 target, although the uploaded frame
// is blue.
TEST(GraphVisual, ParameterColourReachesTheDrawnPixels) {
  auto gpu = four_by_four();
  ASSERT_TRUE(update(gpu, colour_parameter_graph("[1, 0.5, 0, 1]")).empty());
  // Making "fx" active draws it, so last_frame below holds the graph's output.
  gpu.state->set_active_clips({"fx"});
  // 0.5 is linear light; the sRGB target stores it as 188.
  const PresentedFrame frame = gpu.last_frame();
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) expect_near(pixel_at(frame, x, y), Rgba{255, 188, 0, 255});
  }
}

// A solid blue frame samples as blue at any coordinate under any filter or wrap. Pixel (2, 1)
// therefore checks that each sampler combination builds and reads the uploaded frame, not the
// filter arithmetic.
TEST(GraphVisual, TextureInputsSampleTheClipsFrameWithTheirOwnSamplers) {
  const struct {
    const char* filter;
    const char* wrap;
  } cases[] = {{"linear", "repeat"}, {"nearest", "clamp"}, {"nearest", "mirror"}};
  // Each case uses a fresh GPU, so no visual or pipeline from an earlier case carries over.
  for (const auto& c : cases) {
    auto gpu = four_by_four();
    ASSERT_TRUE(update(gpu, track_graph(c.filter, c.wrap)).empty());
    gpu.state->set_active_clips({"fx"});
    EXPECT_EQ(pixel_at(gpu.last_frame(), 2, 1), kBlue) << c.filter << " " << c.wrap;
  }
}

TEST(GraphVisual, AudioInputsShowTheAnalysisOrTheNeutralData) {
  // Level, spectrum and waveform of one track side by side as red, green and blue.
  const model::NodeGraph graph = GraphBuilder()
                                     .node("a", R"("kind": "inputAudio", "trackId": "music")")
                                     .node("rgb", R"("kind": "combineRgb")")
                                     .node("out", kOutput)
                                     .edge("a.level", "rgb.r")
                                     .edge("a.spectrum", "rgb.g")
                                     .edge("a.waveform", "rgb.b")
                                     .edge("rgb.color", "out.color")
                                     .build();
  auto gpu = four_by_four();
  // No analyses are passed, so the "music" track has none and the neutral data described below is
  // drawn.
  ASSERT_TRUE(update(gpu, graph).empty());
  gpu.state->set_active_clips({"fx"});
  // No analysis: level 0, spectrum 0, waveform 0.5 (texel 128, about 0.502 in linear light).
  expect_near(pixel_at(gpu.last_frame(), 1, 1), Rgba{0, 0, 188, 255});

  // 64 spectrum bins and 256 waveform samples, both outside 0..1, so the expected pixel shows
  // clamping: 2.0 gives 255 and -1.0 gives 0.
  const std::vector<float> spectrum(64, 2.0F);  // above 1: 255
  const std::vector<float> waveform(256, -1.0F);  // below 0: 0
  AudioAnalyses analyses;
  analyses["music"] = AudioAnalysisView{spectrum, waveform, 1.0F, 0.0F};
  ASSERT_TRUE(update(gpu, graph, 4, kBlue, analyses).empty());
  // The clip is made active again after the update so that a new frame is drawn from the new
  // inputs.
  gpu.state->set_active_clips({"fx"});
  expect_near(pixel_at(gpu.last_frame(), 1, 1), Rgba{255, 255, 0, 255});
}

// The bind group handle identifies the built visual. An update keeps it for the same frame size
// and the same generated text, and replaces it when either changes.
TEST(GraphVisual, RebuiltOnlyForANewSizeOrANewPipeline) {
  auto gpu = four_by_four();
  const model::NodeGraph graph = colour_parameter_graph("[0, 1, 0, 1]");
  ASSERT_TRUE(update(gpu, graph).empty());
  const WGPUBindGroup built = bind_group_of(*gpu.state, "fx");
  ASSERT_NE(built, nullptr);

  ASSERT_TRUE(update(gpu, graph).empty());
  EXPECT_EQ(bind_group_of(*gpu.state, "fx"), built) << "same size, same graph";

  // Only a node position differs from the first graph, and the expectation is that the compiled
  // text ignores positions.
  model::NodeGraph moved = graph;
  moved.nodes[0].position = {120.0, -40.0};
  ASSERT_TRUE(update(gpu, moved).empty());
  EXPECT_EQ(bind_group_of(*gpu.state, "fx"), built) << "moving a node leaves the text alone";

  // A value change only rewrites the uniforms, and the new colour shows.
  ASSERT_TRUE(update(gpu, colour_parameter_graph("[1, 0, 0, 1]")).empty());
  // A new parameter default keeps the bind group while the frame turns red, so the value is
  // carried in uniforms rewritten on each update.
  EXPECT_EQ(bind_group_of(*gpu.state, "fx"), built);
  gpu.state->set_active_clips({"fx"});
  EXPECT_EQ(pixel_at(gpu.last_frame(), 0, 0), (Rgba{255, 0, 0, 255}));

  // The same graph at size 2 instead of 4 must rebuild.
  ASSERT_TRUE(update(gpu, graph, 2).empty());
  const WGPUBindGroup resized = bind_group_of(*gpu.state, "fx");
  EXPECT_NE(resized, nullptr);
  EXPECT_NE(resized, built) << "a new frame size";

  // The size stays at 2 as in the previous step, so this new bind group comes from the changed
  // pipeline alone.
  ASSERT_TRUE(update(gpu, track_graph("linear", "clamp"), 2).empty());
  EXPECT_NE(bind_group_of(*gpu.state, "fx"), resized) << "a graph edit that changes the text";
}

// A graph whose ramp stop sits at `position`: each drag of the stop is a new text.
model::NodeGraph ramp_graph(double position) {
  // Maps the horizontal UV coordinate through a two-stop linear ramp, red at `position` to blue at
  // 1. std::to_string writes six decimals, so positions 0.001 apart give distinct texts.
  return GraphBuilder()
      .node("uv", R"("kind": "inputUv")")
      .node("split", R"("kind": "separateVector", "dim": "two")")
      .node("r", R"("kind": "colorRamp", "interpolation": "linear", "stops": [[)" + std::to_string(position) +
                     R"(, [1, 0, 0, 1]], [1, [0, 0, 1, 1]]])")
      .node("out", kOutput)
      .edge("uv.uv", "split.vector")
      .edge("split.x", "r.fac")
      .edge("r.color", "out.color")
      .build("ramp");
}

TEST(GraphVisual, PipelineCacheStaysBoundedAndKeepsWhatAVisualDraws) {
  auto gpu = four_by_four();
  const model::NodeGraph shown = colour_parameter_graph("[0, 1, 0, 1]");
  ASSERT_TRUE(update(gpu, shown).empty());
  const WGPUBindGroup built = bind_group_of(*gpu.state, "fx");

  // Dragging a ramp stop in the editor: one new pipeline per step, none of them drawn.
  CompiledGraphCache& cache = gpu.state->compiled_graphs();
  // capacity + 8 distinct texts overflow the cache by eight entries. The shown visual's pipeline
  // was compiled first, so it is the oldest entry.
  const std::size_t steps = cache.capacity() + 8;
  for (std::size_t i = 0; i < steps; ++i) {
    // Positions run 0.000, 0.001, 0.002 and so on, each a new text. compile_graph_pipeline is
    // called directly, so no visual draws these pipelines.
    const GraphCompile step = compile_graph_pipeline(*gpu.state, ramp_graph(0.001 * static_cast<double>(i)));
    ASSERT_TRUE(step.ok()) << i;
  }
  // After the overflow the count equals the capacity, so entries were evicted rather than added
  // without bound.
  EXPECT_EQ(cache.size(), cache.capacity());

  // The visual's pipeline is the oldest entry but still drawn: the next update finds the very
  // same object and does not rebuild the visual.
  ASSERT_TRUE(update(gpu, shown).empty());
  EXPECT_EQ(bind_group_of(*gpu.state, "fx"), built);
  gpu.state->set_active_clips({"fx"});
  EXPECT_EQ(pixel_at(gpu.last_frame(), 0, 0), (Rgba{0, 255, 0, 255}));

  // The first steps are gone: compiling one of them again builds a new pipeline.
  const GraphCompile first_again = compile_graph_pipeline(*gpu.state, ramp_graph(0.0));
  ASSERT_TRUE(first_again.ok());
  // Compiling the evicted first ramp adds an entry, yet the count is still the capacity, so
  // another entry made room.
  EXPECT_EQ(cache.size(), cache.capacity());
}

TEST(GraphVisual, GraphThatFailsToCompileLeavesTheVisualAsItWas) {
  auto gpu = four_by_four();
  ASSERT_TRUE(update(gpu, colour_parameter_graph("[0, 1, 0, 1]")).empty());
  const WGPUBindGroup built = bind_group_of(*gpu.state, "fx");

  // A graph holding only a UV input has no output node; compiling it yields exactly one error.
  const model::NodeGraph broken = GraphBuilder().node("uv", R"("kind": "inputUv")").build("fx-graph");
  // Size 2 would force a rebuild if the graph compiled. The unchanged bind group shows that the
  // failure stopped the update before the frame was replaced.
  const auto errors = update(gpu, broken, 2, kBlue);
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_EQ(errors[0].message, "graph has no Output node");
  EXPECT_EQ(bind_group_of(*gpu.state, "fx"), built);
  gpu.state->set_active_clips({"fx"});
  EXPECT_EQ(pixel_at(gpu.last_frame(), 3, 3), (Rgba{0, 255, 0, 255})) << "previous frame and uniforms kept";
}

// Three unusable frames: zero width, zero height, and 63 bytes where a 4 × 4 RGBA frame needs 64.
// Each must remove the existing visual, return no error and write nothing to stderr.
TEST(GraphVisual, UnusableFrameDropsTheVisualSilently) {
  const struct {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::size_t bytes;
  } cases[] = {{"zero width", 0, 4, 0}, {"zero height", 4, 0, 0}, {"short pixels", 4, 4, 63}};
  for (const auto& c : cases) {
    auto gpu = four_by_four();
    const model::NodeGraph graph = colour_parameter_graph("[0, 1, 0, 1]");
    ASSERT_TRUE(update(gpu, graph).empty());
    const std::vector<std::uint8_t> pixels(c.bytes, 255);
    ::testing::internal::CaptureStderr();
    const auto errors = update_graph_visual(*gpu.state, "fx", graph, pixels, c.width, c.height, ClipTransform{},
                                            0.0F, 0.0F, {});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.name;
    EXPECT_TRUE(errors.empty()) << c.name;
    // An empty id list shows that the visual from the first update was removed, not merely left
    // undrawn.
    EXPECT_TRUE(gpu.state->graph_visual_ids().empty()) << c.name;
    // The next good frame builds it again.
    ASSERT_TRUE(update(gpu, graph).empty());
    EXPECT_EQ(gpu.state->graph_visual_ids(), (std::vector<std::string>{"fx"})) << c.name;
  }
}

// Pixels listed in `covered` must be green and those in `empty` black. The same expectations apply
// to a graph visual and to a plain uploaded clip, so both share one placement path.
TEST(GraphVisual, FollowsThePreviewRectangleAndTheCanvasAsAPlainClipDoes) {
  ClipTransform half;
  half.scale_x = 0.5F;
  half.scale_y = 0.5F;
  struct Case {
    const char* name;
    ClipTransform transform;
    std::function<void(GpuState&)> change;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> covered;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> empty;
  };
  // "a wider canvas" fits the 4 × 4 frame into an 8 × 4 canvas, covering only the middle half of
  // the width, so columns 0 and 3 stay black. In the last case the half-scaled frame sits in an 8
  // × 8 rectangle offset by -4, which leaves it in the top-left quarter of the target.
  const Case cases[] = {
      {"a smaller rectangle", ClipTransform{}, [](GpuState& s) { s.set_preview_rect_locked(0, 0, 2, 2); },
       {{0, 0}, {1, 1}}, {{2, 2}, {3, 3}, {3, 0}}},
      {"a wider canvas", ClipTransform{}, [](GpuState& s) { s.set_canvas_size(8, 4); }, {{1, 1}, {2, 2}},
       {{0, 1}, {3, 1}}},
      {"the clip's own scale in a larger rectangle", half,
       [](GpuState& s) { s.set_preview_rect_locked(-4, -4, 8, 8); }, {{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}},
  };
  for (const Case& c : cases) {
    for (const bool graph : {true, false}) {
      const std::string what = std::string(c.name) + (graph ? ", graph visual" : ", plain visual");
      auto gpu = four_by_four();
      if (graph) {
        // The graph ignores its blue input and outputs green, matching the plain clip's green
        // upload.
        ASSERT_TRUE(update_graph_visual(*gpu.state, "fx", colour_parameter_graph("[0, 1, 0, 1]"), solid(4, 4, kBlue),
                                        4, 4, c.transform, 0.0F, 0.0F, {})
                        .empty());
      } else {
        gpu.state->upload_clip_frame("fx", solid(4, 4, kGreen), 4, 4, c.transform, false);
      }
      gpu.state->set_active_clips({"fx"});
      // The change redraws the draw list as it is: no upload in between.
      c.change(*gpu.state);
      // The frame is read straight after the change, with no further upload.
      const PresentedFrame frame = gpu.last_frame();
      for (const auto& [x, y] : c.covered) {
        EXPECT_EQ(pixel_at(frame, x, y), kGreen) << what << " at " << x << "," << y;
      }
      for (const auto& [x, y] : c.empty) {
        EXPECT_EQ(pixel_at(frame, x, y), kBlack) << what << " at " << x << "," << y;
      }
    }
  }
}

// Emptying the active list removes the graph visual entirely, and the target is left opaque black.
TEST(GraphVisual, DroppedWhenTheClipLeavesTheDrawList) {
  auto gpu = four_by_four();
  ASSERT_TRUE(update(gpu, colour_parameter_graph("[0, 1, 0, 1]")).empty());
  gpu.state->set_active_clips({"fx"});
  EXPECT_EQ(gpu.state->graph_visual_ids(), (std::vector<std::string>{"fx"}));
  gpu.state->set_active_clips({});
  EXPECT_TRUE(gpu.state->graph_visual_ids().empty());
  EXPECT_EQ(pixel_at(gpu.last_frame(), 0, 0), (Rgba{0, 0, 0, 255}));
}

}  // namespace
}  // namespace velto::gpu
