// Writes what the engine makes of the shared parity graphs (tests/node_graph/parity/graphs.json):
// for every graph, each node's input and output sockets, the validation errors and the topological
// order or the nodes left over. The page's tests compare their own socket table, validator and
// cycle check with this dump, so the two sides cannot drift apart.
//
// Usage: graph_parity_dump <graphs.json> [<out.json>]   (standard output without an out path)

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "model/node_graph.h"
#include "model/node_kind_enums.h"
#include "rework/node_graph/node_sockets.h"
#include "rework/node_graph/topological_order.h"
#include "rework/node_graph/validate.h"

namespace {

using nlohmann::json;
using namespace velto;

json sockets_value(const node_graph::SocketList& list) {
  json out = json::array();
  for (const node_graph::Socket& s : list) {
    out.push_back(json::array({std::string(s.name), std::string(model::kSocketTypeWords[static_cast<std::size_t>(s.type)])}));
  }
  return out;
}

json dump_graph(const model::NodeGraph& graph) {
  json sockets = json::object();
  for (const model::GraphNode& node : graph.nodes) {
    const node_graph::NodeSockets s = node_graph::node_sockets(node.kind);
    sockets[node.id] = {{"inputs", sockets_value(s.inputs)}, {"outputs", sockets_value(s.outputs)}};
  }
  json errors = json::array();
  for (const model::ValidationError& e : node_graph::validate(graph)) {
    errors.push_back({{"nodeId", e.node_id ? json(*e.node_id) : json(nullptr)}, {"message", e.message}});
  }
  json order = nullptr;
  if (auto topo = node_graph::topological_order(graph); topo.ok()) {
    order = topo->complete ? json{{"order", topo->order}} : json{{"leftover", topo->leftover}};
  }
  return {{"id", graph.id}, {"sockets", sockets}, {"errors", errors}, {"topology", order}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: graph_parity_dump <graphs.json> [<out.json>]\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "graph_parity_dump: cannot open " << argv[1] << "\n";
    return 1;
  }
  const json fixtures = json::parse(in, nullptr, false);
  if (fixtures.is_discarded() || !fixtures.is_array()) {
    std::cerr << "graph_parity_dump: " << argv[1] << " is not a JSON array of graphs\n";
    return 1;
  }
  json graphs = json::array();
  for (const json& value : fixtures) {
    auto graph = model::read_node_graph(value);
    if (!graph.ok()) {
      std::cerr << "graph_parity_dump: a fixture graph does not read: " << graph.error() << "\n";
      return 1;
    }
    graphs.push_back(dump_graph(*graph));
  }
  const std::string text = json{{"graphs", graphs}}.dump(1) + "\n";
  if (argc == 3) {
    std::ofstream out(argv[2]);
    out << text;
    if (!out) {
      std::cerr << "graph_parity_dump: cannot write " << argv[2] << "\n";
      return 1;
    }
  } else {
    std::cout << text;
  }
  return 0;
}
