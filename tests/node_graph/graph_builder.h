#pragma once
// Builds node graphs for tests through the model's own JSON reader, so that fixtures are the
// graphs the interface would push:
//
//   GraphBuilder g;
//   g.node("uv", R"("kind": "inputUv")");
//   g.node("out", R"("kind": "output")");
//   g.edge("uv.uv", "out.color");      // "node.socket", split at the first dot
//   model::NodeGraph graph = g.build();

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "model/json_parse.h"
#include "model/node_graph.h"

namespace velto::node_graph_test {

class GraphBuilder {
 public:
  // `fields` is the inside of the node object after its id: the kind and the kind's keys.
  GraphBuilder& node(std::string_view id, std::string_view fields) {
    if (!nodes_.empty()) nodes_ += ",";
    nodes_ += "{\"id\":" + quote(id) + "," + std::string(fields) + "}";
    return *this;
  }

  // An edge from "node.socket" to "node.socket"; ids are "e1", "e2", ... unless given.
  GraphBuilder& edge(std::string_view from, std::string_view to, std::string edge_id = {}) {
    if (edge_id.empty()) edge_id = "e" + std::to_string(++edge_count_);
    const auto [from_node, from_socket] = split(from);
    const auto [to_node, to_socket] = split(to);
    if (!edges_.empty()) edges_ += ",";
    edges_ += "{\"id\":" + quote(edge_id) + ",\"fromNode\":" + quote(from_node) +
              ",\"fromSocket\":" + quote(from_socket) + ",\"toNode\":" + quote(to_node) +
              ",\"toSocket\":" + quote(to_socket) + "}";
    return *this;
  }

  model::NodeGraph build(std::string_view graph_id = "g") const {
    const std::string text = "{\"id\":" + quote(graph_id) + ",\"name\":\"test\",\"nodes\":[" +
                             nodes_ + "],\"edges\":[" + edges_ + "]}";
    auto parsed = model::parse_json(text);
    EXPECT_TRUE(parsed.ok()) << text;
    if (!parsed.ok()) return {};
    auto graph = model::read_node_graph(*parsed);
    EXPECT_TRUE(graph.ok()) << (graph.ok() ? "" : graph.error()) << "\n" << text;
    return graph.ok() ? std::move(graph).value() : model::NodeGraph{};
  }

 private:
  static std::string quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  }

  static std::pair<std::string, std::string> split(std::string_view end) {
    const std::size_t dot = end.find('.');
    return {std::string(end.substr(0, dot)),
            dot == std::string_view::npos ? std::string() : std::string(end.substr(dot + 1))};
  }

  std::string nodes_;
  std::string edges_;
  int edge_count_ = 0;
};

// A time input into the red channel of two nodes with the id "x" before the output. It passes
// validation (the later "x" is the one looked up) but its topological order comes out short.
inline model::NodeGraph repeated_id_graph() {
  return GraphBuilder()
      .node("t", R"("kind": "inputTime")")
      .node("x", R"("kind": "combineRgb")")
      .node("x", R"("kind": "combineRgb")")
      .node("out", R"("kind": "output")")
      .edge("t.seconds", "x.r")
      .edge("x.color", "out.color")
      .build();
}

}  // namespace velto::node_graph_test
