// The compile-result map: node-graph-compiled goes out for a graph's first outcome and for every
// change of it, never for a repeat.

#include "model/result_writers.h"
#include "webgpu/compile_results.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velto::gpu {
namespace {

using model::ValidationError;

class Recorder final : public EventSink {
 public:
  void emit(std::string_view event, std::string payload) override {
    names.emplace_back(event);
    payloads.push_back(std::move(payload));
  }
  std::vector<std::string> names;
  std::vector<std::string> payloads;
};

TEST(CompileResults, EmitsOnlyWhenAGraphsOutcomeChanges) {
  const ValidationError cycle{"n1", "node is part of a cycle"};
  const ValidationError no_output{std::nullopt, "graph has no Output node"};
  const ValidationError cycle_without_node{std::nullopt, "node is part of a cycle"};
  struct Step {
    const char* graph;
    std::vector<ValidationError> errors;
    bool emits;
  };
  const std::vector<Step> steps{
      {"g", {}, true},                       // the first outcome, a success, is emitted
      {"g", {}, false},                      // repeated success
      {"g", {no_output, cycle}, true},       // success to failure
      {"g", {no_output, cycle}, false},      // the same two errors in the same order
      {"g", {cycle, no_output}, true},       // same errors, another order
      {"g", {cycle}, true},                  // one of two fixed
      {"g", {cycle_without_node}, true},     // same message, node id differs
      {"other", {cycle_without_node}, true}, // outcomes are per graph id
      {"g", {}, true},                       // fixed: an empty list
  };
  Recorder recorder;
  CompileResults results(&recorder);
  std::size_t expected_events = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    results.publish(step.graph, step.errors);
    if (step.emits) ++expected_events;
    ASSERT_EQ(recorder.payloads.size(), expected_events) << "step " << i;
    if (step.emits) {
      EXPECT_EQ(recorder.names.back(), "node-graph-compiled");
      EXPECT_EQ(recorder.payloads.back(), model::serialize_node_graph_compiled({step.graph, step.errors})) << i;
    }
    EXPECT_EQ(results.outcome_of(step.graph), step.errors) << "step " << i;
  }
  EXPECT_EQ(results.outcome_of("never"), std::nullopt);
}

TEST(CompileResults, WithoutASinkStillRecords) {
  CompileResults results(nullptr);
  results.publish("g", {{std::nullopt, "graph has no Output node"}});
  EXPECT_EQ(results.outcome_of("g")->size(), 1U);
}

}  // namespace
}  // namespace velto::gpu
