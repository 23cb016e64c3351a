/*
 * Builds a benchmark node graph of a requested size: uv, time and gain input nodes, a chain of
 * nodes carrying one float, then a color ramp and an output. A small Builder appends nodes and
 * numbered edges. Each chain step names its node kind, the sockets it reads and its output socket.
 * Inputs marked kPrevious are wired to the previous chain node's output, starting from the gain
 * parameter.
 */
#include "bench_graphs.h"

#include <iterator>
#include <string>
#include <vector>

namespace velto::node_graph_bench {
namespace {

using model::GraphNode;
using model::NodeKind;

class Builder {
 public:
  explicit Builder(model::NodeGraph& graph) : graph_(graph) {}

  // Returns the id so callers can keep it for later connect calls.
  std::string add(std::string id, NodeKind::Variant kind) {
    graph_.nodes.push_back(GraphNode{id, {}, NodeKind{std::move(kind)}});
    return id;
  }
  void connect(const std::string& from, const char* from_socket, const std::string& to, const char* to_socket) {
    // Edge ids number the edges in order, e0, e1 and so on; after two pop_backs, the next two
    // connects reuse the freed numbers.
    graph_.edges.push_back({"e" + std::to_string(graph_.edges.size()), from, from_socket, to, to_socket});
  }

 private:
  model::NodeGraph& graph_;
};

// An input of a chain node: a socket of one of the graph's input nodes, or (from kPrevious) the
// output of the node before it in the chain.
constexpr const char* kPrevious = nullptr;
struct ChainInput {
  const char* from;
  const char* from_socket;
  const char* to_socket;
};

struct ChainStep {
  NodeKind::Variant kind;
  std::vector<ChainInput> inputs;
  const char* output;
};

}  // namespace

model::NodeGraph make_bench_graph(std::size_t nodes) {
  model::NodeGraph graph;
  graph.id = "bench-" + std::to_string(nodes);
  graph.name = "bench";
  Builder b(graph);
  b.add("uv", NodeKind::InputUv{});
  const std::string time = b.add("time", NodeKind::InputTime{});
  NodeKind::InputParameter gain;
  gain.default_value = {model::ParamValueType::Float, {0.5, 0, 0, 0}};
  const std::string param = b.add("gain", gain);

  // The chain carries one float from node to node, through these steps in turn.
  const ChainStep steps[] = {
      {NodeKind::Noise{model::NoiseBasis::Perlin, model::NoiseDim::Two},
       {{"uv", "uv", "position"}, {kPrevious, "", "scale"}},
       "value"},
      {NodeKind::Math{model::MathOp::Add}, {{kPrevious, "", "a"}, {"time", "seconds", "b"}}, "result"},
      {NodeKind::Fbm{model::NoiseBasis::Simplex, model::NoiseDim::Two},
       {{"uv", "uv", "position"}, {kPrevious, "", "scale"}, {"gain", "value", "gain"}},
       "value"},
      {NodeKind::Math{model::MathOp::Sin}, {{kPrevious, "", "value"}}, "result"},
      {NodeKind::CombineVector{model::VectorDim::Two}, {{kPrevious, "", "x"}, {"time", "frame", "y"}}, "vector"},
      {NodeKind::VectorMath{model::VectorMathOp::Length, model::VectorDim::Two}, {{kPrevious, "", "value"}}, "result"},
  };
  std::string previous = param;
  const char* previous_socket = "value";
  // The five fixed nodes (uv, time, gain, ramp, out) count toward the total, so nodes of 12 gives
  // 7 chain nodes. Below 5, the chain is empty and the graph still has five nodes.
  const std::size_t chain = nodes >= 5 ? nodes - 5 : 0;
  for (std::size_t i = 0; i < chain; ++i) {
    // Steps repeat every six nodes.
    const ChainStep& step = steps[i % std::size(steps)];
    const std::string id = "n" + std::to_string(i);
    b.add(id, step.kind);
    for (const ChainInput& input : step.inputs) {
      if (input.from == kPrevious) {
        b.connect(previous, previous_socket, id, input.to_socket);
      } else {
        b.connect(input.from, input.from_socket, id, input.to_socket);
      }
    }
    previous = id;
    previous_socket = step.output;
  }
  // Only a chain whose length leaves 5 when divided by 6 ends on CombineVector. That node becomes
  // a Multiply, its two input edges (the last two added) are dropped, and it is rewired to
  // multiply the previous node's Sin result by the frame: for a 5-node chain, n4 multiplies n3 by
  // time.frame.
  if (previous_socket == std::string("vector")) {
    // End the chain on a float: the ramp reads one.
    graph.nodes.back().kind.variant = NodeKind::Math{model::MathOp::Multiply};
    graph.edges.pop_back();
    graph.edges.pop_back();
    b.connect(graph.nodes[graph.nodes.size() - 2].id, "result", previous, "a");
    b.connect(time, "frame", previous, "b");
    previous_socket = "result";
  }
  NodeKind::ColorRamp ramp;
  ramp.stops = {{0.0, {0, 0, 0, 1}}, {0.4, {0.9, 0.3, 0.1, 1}}, {1.0, {1, 1, 1, 1}}};
  const std::string ramp_id = b.add("ramp", ramp);
  b.connect(previous, previous_socket, ramp_id, "fac");
  const std::string out = b.add("out", NodeKind::Output{});
  b.connect(ramp_id, "color", out, "color");
  return graph;
}

}  // namespace velto::node_graph_bench
