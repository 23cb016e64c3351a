// The recompile_node_graph command over a GpuState on software Vulkan: its answers, and the
// node-graph-compiled events it causes.

#include "gpu_test_support.h"

#include "graph_builder.h"
#include "main/handlers/node_graph_compile.h"
#include "model/result_writers.h"
#include "task_sync.h"

#include <gtest/gtest.h>

namespace velto::gpu {
namespace {

using node_graph_test::GraphBuilder;

constexpr const char* kOutput = R"("kind": "output")";

// Each test gets its own GPU, whose events go to this RecordingEvents member. `events` is declared
// before `gpu` because members are built in declaration order, so it already exists when
// start_test_gpu is given its address.
struct CommandFixture {
  testing::RecordingEvents events;
  testing::TestGpu gpu = testing::start_test_gpu(testing::TestGpuOptions{{4, 4}, std::nullopt, &events});
  Runtime runtime;

  // Builds the handler over this runtime and runs its coroutine to completion through run_on, then
  // returns the outcome. The lambda captures by reference, so `graph` and `state` must stay alive
  // until run_on returns.
  CommandOutcome recompile(const model::NodeGraph& graph) {
    auto handler = recompile_node_graph_handler(runtime);
    std::shared_ptr<GpuState> state = gpu.state;
    return velto::testing::run_on<CommandOutcome>(runtime, [&]() -> asio::awaitable<CommandOutcome> {
      return handler(state, model::RecompileNodeGraphArgs{graph});
    });
  }

  // Counts every event recorded since the fixture was built, across all recompile calls.
  std::size_t event_count() const { return events.events().size(); }
};

// A combineRgb node's colour feeds the Output's colour, in graph "g". It is built anew on each
// call, so repeated recompiles get equal graphs.
model::NodeGraph valid_graph() {
  return GraphBuilder().node("rgb", R"("kind": "combineRgb")").node("out", kOutput).edge("rgb.color", "out.color").build("g");
}

TEST(RecompileNodeGraph, ValidGraphAnswersNullAndAgainFromTheCache) {
  CommandFixture f;
  const CommandOutcome first = f.recompile(valid_graph());
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.body, "null");
  // The same graph again still answers "null", but only one compiled graph and one event exist
  // afterwards, because the unchanged empty error list emits nothing.
  const CommandOutcome second = f.recompile(valid_graph());
  EXPECT_TRUE(second.ok);
  EXPECT_EQ(second.body, "null");
  EXPECT_EQ(f.gpu.state->compiled_graphs().size(), 1U);
  ASSERT_EQ(f.event_count(), 1U);
  EXPECT_EQ(f.events.events()[0].payload, R"({"graphId":"g","errors":[]})");
}

TEST(RecompileNodeGraph, FailureIsOneEventAndEachTimeARejectionThenTheFixAnEmptyList) {
  CommandFixture f;
  // Two errors, in the validator's order: two Output nodes, then an edge from an unknown node.
  const model::NodeGraph broken = GraphBuilder()
                                      .node("o1", kOutput)
                                      .node("o2", kOutput)
                                      .edge("ghost.value", "o1.color", "e9")
                                      .build("g");
  // Compared as parsed JSON, so key order and spacing don't matter. The unknown-node error has a
  // null nodeId because it belongs to an edge, not a node.
  const nlohmann::json expected = nlohmann::json::parse(
      R"([{"message":"graph has more than one Output node","nodeId":"o1"},)"
      R"({"message":"graph has more than one Output node","nodeId":"o2"},)"
      R"({"message":"edge e9 references unknown node ghost","nodeId":null}])");

  // Every attempt returns the full rejection, but only the first changes the reported errors.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const CommandOutcome outcome = f.recompile(broken);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.rejection, expected) << "attempt " << attempt;
  }
  ASSERT_EQ(f.event_count(), 1U) << "the same errors again emit nothing";
  EXPECT_EQ(nlohmann::json::parse(f.events.events()[0].payload),
            (nlohmann::json{{"graphId", "g"}, {"errors", expected}}));

  // The valid graph changes the errors to an empty list, which emits a second event for the same
  // graph id.
  EXPECT_TRUE(f.recompile(valid_graph()).ok);
  ASSERT_EQ(f.event_count(), 2U);
  EXPECT_EQ(f.events.events()[1].payload, R"({"graphId":"g","errors":[]})");
}

TEST(RecompileNodeGraph, DeviceLimitIsAnArrayOfOneErrorWithoutANode) {
  CommandFixture f;
  // 17 Track inputs: one texture more than the device binds per shader stage.
  GraphBuilder g;
  std::string previous;
  // Builds a chain of mix nodes. For i = 0, `previous` becomes track0.color. For i = 1, mix1 adds
  // track0.color and track1.color, and `previous` becomes mix1.result. After i = 16 the chain ends
  // at mix16.result, which feeds the Output.
  for (int i = 0; i < 17; ++i) {
    const std::string track = "track" + std::to_string(i);
    g.node(track, R"("kind": "inputTrack", "slotName": "self", "filter": "linear", "wrap": "repeat")");
    if (previous.empty()) {
      previous = track + ".color";
      continue;
    }
    const std::string mix = "mix" + std::to_string(i);
    g.node(mix, R"("kind": "mix", "op": "add")").edge(previous, mix + ".a").edge(track + ".color", mix + ".b");
    previous = mix + ".result";
  }
  const model::NodeGraph clash = g.node("out", kOutput).edge(previous, "out.color").build("g");
  const CommandOutcome outcome = f.recompile(clash);
  ASSERT_FALSE(outcome.ok);
  ASSERT_TRUE(outcome.rejection.is_array());
  ASSERT_EQ(outcome.rejection.size(), 1U);
  // A device-limit error belongs to the whole graph, so it names no node.
  EXPECT_TRUE(outcome.rejection[0]["nodeId"].is_null());
  EXPECT_EQ(outcome.rejection[0]["message"],
            "graph samples 17 textures (one per Track input, two per Audio input), more than the 16 this GPU allows")
      << outcome.rejection.dump();
}

}  // namespace
}  // namespace velto::gpu
