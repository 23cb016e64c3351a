// Compiling node graphs into pipelines on software Vulkan: the cache keyed by the WGSL text's
// digest, GPU errors kept inside the error scopes, and the compile outcome published per graph.

#include "gpu_test_support.h"

#include "graph_builder.h"
#include "graph_table.h"
#include "model/result_writers.h"
#include "rework/node_graph_codegen/generate_wgsl.h"
#include "webgpu/graph_compile.h"

#include <gtest/gtest.h>

#include <thread>

namespace velto::gpu {
namespace {

using model::ValidationError;
using node_graph_test::GraphBuilder;

// These are JSON field fragments that GraphBuilder nodes take as their body.
constexpr const char* kOutput = R"("kind": "output")";
constexpr const char* kUv = R"("kind": "inputUv")";

// Members are built in declaration order, so events exists before its address is passed to
// start_test_gpu, and it outlives gpu. Compile outcomes published as events are then read back
// from it.
struct CompileFixture {
  testing::RecordingEvents events;
  testing::TestGpu gpu;

  CompileFixture() : gpu(testing::start_test_gpu(testing::TestGpuOptions{{4, 4}, std::nullopt, &events})) {}

  // The node-graph-compiled payloads emitted so far.
  std::vector<std::string> published() const {
    // Every recorded event must be a compile outcome. An event with any other name fails the
    // calling test.
    std::vector<std::string> out;
    for (const auto& event : events.events()) {
      EXPECT_EQ(event.name, "node-graph-compiled");
      out.push_back(event.payload);
    }
    return out;
  }
};

// The expected payload is built with the serializer the compiler uses, so comparisons are
// byte-exact without spelling out JSON.
std::string payload(const std::string& graph_id, std::vector<ValidationError> errors) {
  return model::serialize_node_graph_compiled({graph_id, std::move(errors)});
}

// The graph is uv → separate x → red → output. The nodes are the same for any id, so two ids give
// byte-identical WGSL, which the twin case relies on.
model::NodeGraph uv_graph(std::string_view id) {
  return GraphBuilder()
      .node("uv", kUv)
      .node("sep", R"("kind": "separateVector", "dim": "two")")
      .node("rgb", R"("kind": "combineRgb")")
      .node("out", kOutput)
      .edge("uv.uv", "sep.vector")
      .edge("sep.x", "rgb.r")
      .edge("rgb.color", "out.color")
      .build(id);
}

// Every graph that passes validation compiles, so a text the GPU rejects is made by hand: the
// generated shader of a valid graph with its colour line broken.
node_graph_codegen::GraphShader gpu_rejected_shader() {
  const auto generated = node_graph_codegen::generate_wgsl(uv_graph("g"));
  EXPECT_TRUE(generated.ok());
  // If generation fails, the shader stays default-constructed; the EXPECT above has already failed
  // the test.
  node_graph_codegen::GraphShader shader = generated.ok() ? *generated.shader : node_graph_codegen::GraphShader{};
  // The search text is 16 characters (four spaces plus "var color = "). Inserting at line + 16
  // therefore puts undeclared_name right after "= ".
  const std::size_t line = shader.wgsl.find("    var color = ");
  EXPECT_NE(line, std::string::npos);
  if (line != std::string::npos) shader.wgsl.insert(line + 16, "undeclared_name + ");
  return shader;
}

// Track inputs (a sampler and a texture each) and audio inputs (two of each), all live.
model::NodeGraph texture_inputs_graph(int tracks, int audio) {
  GraphBuilder g;
  g.node("rgb", R"("kind": "combineRgb")");
  std::string previous = "rgb.color";
  for (int i = 0; i < audio; ++i) {
    const std::string id = "audio" + std::to_string(i);
    const std::string add = "add" + std::to_string(i);
    g.node(id, R"("kind": "inputAudio", "trackId": "music")").node(add, R"("kind": "math", "op": "add")");
    g.edge(id + ".spectrum", add + ".a");
    // Each add after the first takes the previous sum on b, so every audio node reaches red and
    // stays live.
    if (i > 0) g.edge("add" + std::to_string(i - 1) + ".result", add + ".b");
  }
  if (audio > 0) g.edge("add" + std::to_string(audio - 1) + ".result", "rgb.r");
  for (int i = 0; i < tracks; ++i) {
    const std::string track = "track" + std::to_string(i);
    const std::string mix = "mix" + std::to_string(i);
    g.node(track, R"("kind": "inputTrack", "slotName": "self", "filter": "linear", "wrap": "repeat")")
        .node(mix, R"("kind": "mix", "op": "add")");
    // previous threads the colour through the chain. The first mix takes rgb.color, and each later
    // mix takes the one before it, so every track reaches the output.
    g.edge(previous, mix + ".a").edge(track + ".color", mix + ".b");
    previous = mix + ".result";
  }
  g.node("out", kOutput).edge(previous, "out.color");
  return g.build("many-textures");
}

// The valid table and the edge table are compiled in one run, and stderr captured across all of
// them must stay empty.
TEST(CompileGraphPipeline, EveryValidGraphOfTheTableCompilesWithoutEscapingErrors) {
  CompileFixture f;
  // The table of every kind and setting, and the graphs at the compiler's edges (non-finite
  // folds, values beyond the float range, ids that sanitise alike, 16 textures).
  auto table = node_graph_test::valid_graph_table();
  ASSERT_FALSE(table.empty());
  for (auto& entry : node_graph_test::edge_graph_table()) table.push_back(std::move(entry));
  // An error outside a scope would reach the device's uncaptured-error callback, which prints.
  ::testing::internal::CaptureStderr();
  for (const auto& [name, graph] : table) {
    const GraphCompile result = compile_graph_pipeline(*f.gpu.state, graph);
    EXPECT_TRUE(result.ok()) << name << ": " << (result.errors.empty() ? "" : result.errors.front().message);
    EXPECT_TRUE(result.errors.empty()) << name;
    if (result.ok()) {
      // A success must carry both a render pipeline and a bind group layout.
      EXPECT_NE(result.compiled->render_pipeline, nullptr) << name;
      EXPECT_NE(result.compiled->bind_group_layout, nullptr) << name;
    }
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The cache is keyed by the shader text. Repeating a graph returns the same shared object and
// emits nothing more. A second id with identical text shares that entry but still gets its own
// first event.
TEST(CompileGraphPipeline, SameTextIsBuiltOnceAndSharedWhileEachGraphGetsItsFirstEvent) {
  CompileFixture f;
  const GraphCompile first = compile_graph_pipeline(*f.gpu.state, uv_graph("g1"));
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(f.published(), (std::vector<std::string>{payload("g1", {})}));

  const GraphCompile again = compile_graph_pipeline(*f.gpu.state, uv_graph("g1"));
  ASSERT_TRUE(again.ok());
  // This compares pointers: the compiled object is shared, not rebuilt.
  EXPECT_EQ(again.compiled, first.compiled);
  EXPECT_EQ(f.published().size(), 1U) << "a repeated success emits nothing";

  // Another graph whose text is byte for byte the same.
  const GraphCompile twin = compile_graph_pipeline(*f.gpu.state, uv_graph("g2"));
  ASSERT_TRUE(twin.ok());
  EXPECT_EQ(twin.compiled, first.compiled);
  EXPECT_EQ(f.published(), (std::vector<std::string>{payload("g1", {}), payload("g2", {})}));
  EXPECT_EQ(f.gpu.state->compiled_graphs().size(), 1U);
}

TEST(CompileGraphPipeline, InvalidGraphIsReportedOnceAndItsFixAnEmptyList) {
  CompileFixture f;
  const model::NodeGraph broken = GraphBuilder().node("uv", kUv).build("g");
  const std::vector<ValidationError> expected{{std::nullopt, "graph has no Output node"}};

  const GraphCompile failed = compile_graph_pipeline(*f.gpu.state, broken);
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.errors, expected);
  // The repeated failure returns the same errors. The later published list shows it emitted no
  // second event.
  EXPECT_EQ(compile_graph_pipeline(*f.gpu.state, broken).errors, expected);
  EXPECT_EQ(f.gpu.state->compiled_graphs().size(), 0U);

  // The valid graph under the same id publishes an empty error list, which replaces the recorded
  // failure for "g".
  ASSERT_TRUE(compile_graph_pipeline(*f.gpu.state, uv_graph("g")).ok());
  EXPECT_EQ(f.published(), (std::vector<std::string>{payload("g", expected), payload("g", {})}));
  EXPECT_EQ(f.gpu.state->compile_results().outcome_of("g"), std::vector<ValidationError>{});
}

TEST(CompileGraphPipeline, TextTheGpuRejectsIsOneErrorAndIsTriedAgainNextTime) {
  CompileFixture f;
  ::testing::internal::CaptureStderr();
  // compile_shader_pipeline skips generation, so the broken text reaches the GPU. Both calls run
  // under a captured stderr, so an error escaping the scopes would show.
  const GraphCompile failed = compile_shader_pipeline(*f.gpu.state, "g", gpu_rejected_shader());
  const GraphCompile again = compile_shader_pipeline(*f.gpu.state, "g", gpu_rejected_shader());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the error stays inside the scopes";

  ASSERT_FALSE(failed.ok());
  ASSERT_EQ(failed.errors.size(), 1U);
  EXPECT_EQ(failed.errors[0].node_id, std::nullopt);
  EXPECT_EQ(failed.errors[0].message.rfind("shader compile failed: ", 0), 0U) << failed.errors[0].message;
  EXPECT_NE(failed.errors[0].message.find("undeclared_name"), std::string::npos) << "the implementation's own message";
  // Nothing was cached, so the second call compiles again and gets the same single error. It
  // publishes nothing new, because published holds only one payload.
  EXPECT_EQ(again.errors, failed.errors);
  EXPECT_EQ(f.gpu.state->compiled_graphs().size(), 0U) << "nothing cached";
  EXPECT_EQ(f.published(), (std::vector<std::string>{payload("g", failed.errors)}));
}

// 16 tracks, or 14 tracks + 1 audio input (2 textures), makes 16 textures, which fits. 17 tracks,
// or 15 + 1 audio input, makes 17 and is rejected before any GPU work. The cache stays at 2.
TEST(CompileGraphPipeline, MoreTexturesThanTheDeviceBindsIsAValidationErrorOfItsOwn) {
  CompileFixture f;
  // The default limits: 16 sampled textures and 16 samplers per shader stage.
  ASSERT_TRUE(compile_graph_pipeline(*f.gpu.state, texture_inputs_graph(16, 0)).ok());
  ASSERT_TRUE(compile_graph_pipeline(*f.gpu.state, texture_inputs_graph(14, 1)).ok());
  EXPECT_EQ(f.gpu.state->compiled_graphs().size(), 2U);

  ::testing::internal::CaptureStderr();
  const std::vector<ValidationError> expected{
      {std::nullopt,
       "graph samples 17 textures (one per Track input, two per Audio input), more than the 16 this GPU allows"}};
  EXPECT_EQ(compile_graph_pipeline(*f.gpu.state, texture_inputs_graph(17, 0)).errors, expected);
  EXPECT_EQ(compile_graph_pipeline(*f.gpu.state, texture_inputs_graph(15, 1)).errors, expected);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no GPU work, so no error outside a scope";
  EXPECT_EQ(f.gpu.state->compiled_graphs().size(), 2U);
  // The rejection is published under the id the builder gave, "many-textures".
  EXPECT_EQ(f.published().back(), payload("many-textures", expected));
}

TEST(CompileGraphPipeline, ThreadsMissingOnTheSameTextBuildItOnce) {
  CompileFixture f;
  constexpr int kThreads = 4;
  std::vector<GraphCompile> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // Each thread writes only its own slot of results, and the vector is sized before any thread
    // starts, so no lock is needed.
    threads.emplace_back([&, i] { results[static_cast<std::size_t>(i)] = compile_graph_pipeline(*f.gpu.state, uv_graph("g")); });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) {
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.compiled, results[0].compiled);
  }
  // Four concurrent misses on the same text leave one cache entry and one published event.
  EXPECT_EQ(f.gpu.state->compiled_graphs().size(), 1U);
  EXPECT_EQ(f.published().size(), 1U);
}

TEST(CompileGraphBlocking, ReturnsTheCompileAndDropsItsReference) {
  CompileFixture f;
  std::weak_ptr<GpuState> watched = f.gpu.state;
  std::shared_ptr<GpuState> handed = f.gpu.state;
  // handed is moved in, so after the call the fixture holds the only reference; a count of 1 shows
  // the blocking compile released its copy.
  const GraphCompile result = compile_graph_blocking(uv_graph("g"), std::move(handed));
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(watched.use_count(), 1) << "only the fixture's reference is left";
}

}  // namespace
}  // namespace velto::gpu
