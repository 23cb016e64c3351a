#include "graph_table.h"

#include <set>
#include <string_view>

#include "graph_builder.h"
#include "model/node_kind.h"
#include "rework/node_graph/node_sockets.h"

namespace velto::node_graph_test {
namespace {

using model::SocketType;

// Builds a graph around the node under test, adding each source node the first time it is used.
class Harness {
 public:
  explicit Harness(std::string fields) : fields_(std::move(fields)) {}

  model::NodeGraph build(const std::string& name) {
    builder_.node("n", fields_);
    const model::NodeGraph alone = GraphBuilder().node("n", fields_).build();
    const node_graph::NodeSockets sockets = node_graph::node_sockets(alone.nodes.at(0).kind);
    for (const node_graph::Socket& input : sockets.inputs) {
      builder_.edge(source(input.type), "n." + std::string(input.name));
    }
    route_outputs(sockets.outputs);
    builder_.node("out", R"("kind": "output")");
    return builder_.build(name);
  }

 private:
  std::string source(SocketType type) {
    switch (type) {
      case SocketType::Float:
        need("time", R"("kind": "inputTime")");
        return "time.seconds";
      case SocketType::Vec2:
        need("uv", R"("kind": "inputUv")");
        return "uv.uv";
      case SocketType::Vec3:
        if (need("v3", R"("kind": "combineVector", "dim": "three")")) {
          builder_.edge(source(SocketType::Float), "v3.x").edge("time.frame", "v3.y");
        }
        return "v3.vector";
      case SocketType::Vec4:
        if (need("v4", R"("kind": "combineVector", "dim": "four")")) {
          builder_.edge(source(SocketType::Float), "v4.x").edge("time.frame", "v4.w");
        }
        return "v4.vector";
      case SocketType::Color:
      case SocketType::Texture2d:
        need("src", R"("kind": "inputTrack", "slotName": "self", "filter": "linear", "wrap": "repeat")");
        return "src.color";
    }
    return {};
  }

  // Adds a source node once; true when it was added now.
  bool need(const std::string& id, std::string_view fields) {
    if (!added_.insert(id).second) return false;
    builder_.node(id, fields);
    return true;
  }

  void route_outputs(const node_graph::SocketList& outputs) {
    for (const node_graph::Socket& output : outputs) {
      if (output.type == SocketType::Vec4 || output.type == SocketType::Color) {
        builder_.edge("n." + std::string(output.name), "out.color");
        return;
      }
    }
    builder_.node("rgb", R"("kind": "combineRgb")");
    const char* channels[] = {"rgb.r", "rgb.g", "rgb.b", "rgb.a"};
    std::size_t next = 0;
    for (const node_graph::Socket& output : outputs) {
      if (next == 4) break;
      const std::string from = "n." + std::string(output.name);
      if (output.type == SocketType::Float) {
        builder_.edge(from, channels[next++]);
      } else {
        const std::string split = "split_" + std::string(output.name);
        builder_.node(split, output.type == SocketType::Vec2 ? R"("kind": "separateVector", "dim": "two")"
                                                            : R"("kind": "separateVector", "dim": "three")");
        builder_.edge(from, split + ".vector").edge(split + ".y", channels[next++]);
      }
    }
    builder_.edge("rgb.color", "out.color");
  }

  std::string fields_;
  GraphBuilder builder_;
  std::set<std::string> added_;
};

std::string quoted(std::string_view word) { return "\"" + std::string(word) + "\""; }

}  // namespace

std::vector<NamedGraph> valid_graph_table() {
  std::vector<std::pair<std::string, std::string>> nodes;  // name, fields of the node under test
  for (std::string_view op : model::kMathOpWords) {
    nodes.emplace_back("math " + std::string(op), R"("kind": "math", "op": )" + quoted(op));
  }
  std::size_t rotation = 0;
  for (std::string_view op : model::kVectorMathOpWords) {
    const std::string_view dim = op == "cross" ? "three" : model::kVectorDimWords[rotation++ % 3];
    nodes.emplace_back("vectorMath " + std::string(op) + " " + std::string(dim),
                       R"("kind": "vectorMath", "op": )" + quoted(op) + R"(, "dim": )" + quoted(dim));
  }
  for (std::string_view kind : {"noise", "fbm"}) {
    for (std::string_view basis : model::kNoiseBasisWords) {
      for (std::string_view dim : model::kNoiseDimWords) {
        nodes.emplace_back(std::string(kind) + " " + std::string(basis) + " " + std::string(dim),
                           R"("kind": )" + quoted(kind) + R"(, "basis": )" + quoted(basis) + R"(, "dim": )" +
                               quoted(dim));
      }
    }
  }
  for (std::string_view op : model::kMixOpWords) {
    nodes.emplace_back("mix " + std::string(op), R"("kind": "mix", "op": )" + quoted(op));
  }
  const std::pair<const char*, const char*> params[] = {
      {"float", "0.5"}, {"vec2", "[0.5, 1]"}, {"vec3", "[1, 2, 3]"}, {"vec4", "[1, 2, 3, 4]"}, {"color", "[1, 0, 0, 1]"}};
  for (const auto& [type, value] : params) {
    nodes.emplace_back(std::string("inputParameter ") + type,
                       R"("kind": "inputParameter", "valueType": )" + quoted(type) + R"(, "default": {"type": )" +
                           quoted(type) + R"(, "value": )" + value + "}");
  }
  for (std::string_view dim : model::kVectorDimWords) {
    nodes.emplace_back("combineVector " + std::string(dim), R"("kind": "combineVector", "dim": )" + quoted(dim));
    nodes.emplace_back("separateVector " + std::string(dim), R"("kind": "separateVector", "dim": )" + quoted(dim));
  }
  nodes.emplace_back("inputTime", R"("kind": "inputTime")");
  nodes.emplace_back("inputUv", R"("kind": "inputUv")");
  nodes.emplace_back("inputTrack nearest mirror",
                     R"("kind": "inputTrack", "slotName": "self", "filter": "nearest", "wrap": "mirror")");
  nodes.emplace_back("inputAudio", R"("kind": "inputAudio", "trackId": "music")");
  nodes.emplace_back("colorRamp linear",
                     R"("kind": "colorRamp", "interpolation": "linear", "stops": [[0.2, [1, 0, 0, 1]], [0.8, [0, 0, 1, 1]]])");
  nodes.emplace_back("colorRamp constant",
                     R"("kind": "colorRamp", "interpolation": "constant", "stops": [[0.5, [1, 1, 1, 1]], [0.1, [0, 0, 0, 1]]])");
  nodes.emplace_back("colorRamp without stops", R"("kind": "colorRamp", "interpolation": "linear", "stops": [])");
  nodes.emplace_back("rgbCurve", R"("kind": "rgbCurve", "points": [[0, 0], [0.5, 0.7], [1, 1]])");
  nodes.emplace_back("rgbCurve without points", R"("kind": "rgbCurve", "points": [])");
  nodes.emplace_back("combineRgb", R"("kind": "combineRgb")");
  nodes.emplace_back("separateRgb", R"("kind": "separateRgb")");

  std::vector<NamedGraph> table;
  for (auto& [name, fields] : nodes) {
    model::NodeGraph graph = Harness(fields).build(name);
    table.push_back({std::move(name), std::move(graph)});
  }
  return table;
}

}  // namespace velto::node_graph_test
