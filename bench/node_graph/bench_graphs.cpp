#include "bench_graphs.h"

#include <string>

namespace velto::node_graph_bench {
namespace {

using model::GraphNode;
using model::NodeKind;

class Builder {
 public:
  explicit Builder(model::NodeGraph& graph) : graph_(graph) {}

  std::string add(std::string id, NodeKind::Variant kind) {
    graph_.nodes.push_back(GraphNode{id, {}, NodeKind{std::move(kind)}});
    return id;
  }
  void connect(const std::string& from, const char* from_socket, const std::string& to, const char* to_socket) {
    graph_.edges.push_back({"e" + std::to_string(graph_.edges.size()), from, from_socket, to, to_socket});
  }

 private:
  model::NodeGraph& graph_;
};

}  // namespace

model::NodeGraph make_bench_graph(std::size_t nodes) {
  model::NodeGraph graph;
  graph.id = "bench-" + std::to_string(nodes);
  graph.name = "bench";
  Builder b(graph);
  const std::string uv = b.add("uv", NodeKind::InputUv{});
  const std::string time = b.add("time", NodeKind::InputTime{});
  NodeKind::InputParameter gain;
  gain.default_value = {model::ParamValueType::Float, {0.5, 0, 0, 0}};
  const std::string param = b.add("gain", gain);

  // The chain carries one float from node to node.
  std::string previous = param;
  const char* previous_socket = "value";
  const std::size_t chain = nodes >= 5 ? nodes - 5 : 0;
  for (std::size_t i = 0; i < chain; ++i) {
    const std::string id = "n" + std::to_string(i);
    switch (i % 6) {
      case 0:
        b.add(id, NodeKind::Noise{model::NoiseBasis::Perlin, model::NoiseDim::Two});
        b.connect(uv, "uv", id, "position");
        b.connect(previous, previous_socket, id, "scale");
        previous_socket = "value";
        break;
      case 1:
        b.add(id, NodeKind::Math{model::MathOp::Add});
        b.connect(previous, previous_socket, id, "a");
        b.connect(time, "seconds", id, "b");
        previous_socket = "result";
        break;
      case 2:
        b.add(id, NodeKind::Fbm{model::NoiseBasis::Simplex, model::NoiseDim::Two});
        b.connect(uv, "uv", id, "position");
        b.connect(previous, previous_socket, id, "scale");
        b.connect(param, "value", id, "gain");
        previous_socket = "value";
        break;
      case 3:
        b.add(id, NodeKind::Math{model::MathOp::Sin});
        b.connect(previous, previous_socket, id, "value");
        previous_socket = "result";
        break;
      case 4:
        b.add(id, NodeKind::CombineVector{model::VectorDim::Two});
        b.connect(previous, previous_socket, id, "x");
        b.connect(time, "frame", id, "y");
        previous_socket = "vector";
        break;
      default:
        b.add(id, NodeKind::VectorMath{model::VectorMathOp::Length, model::VectorDim::Two});
        b.connect(previous, previous_socket, id, "value");
        previous_socket = "result";
        break;
    }
    previous = id;
  }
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
