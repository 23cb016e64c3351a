/*
 * Builds tables of named graphs for tests. valid_graph_table places each node kind and variant in
 * a Harness, which feeds every input socket from a source node of matching type and routes the
 * outputs to the output node. edge_graph_table hand-builds graphs around folds to NaN or infinity,
 * ramp stops and curve points beyond the float range, unordered constant clamps, ids that sanitise
 * alike, and sixteen textures. Each entry pairs a readable name with the graph built under that
 * name as its id.
 */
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
  // Each Harness serves one build call. A second call would add nodes "n" and "out" again.
  explicit Harness(std::string fields) : fields_(std::move(fields)) {}

  model::NodeGraph build(const std::string& name) {
    builder_.node("n", fields_);
    // Parses the node on its own to learn its kind, because the socket list depends on that kind's
    // fields such as op and dim.
    const model::NodeGraph alone = GraphBuilder().node("n", fields_).build();
    const node_graph::NodeSockets sockets = node_graph::node_sockets(alone.nodes.at(0).kind);
    // Every input socket gets an edge, so the node under test has no defaulted inputs.
    for (const node_graph::Socket& input : sockets.inputs) {
      builder_.edge(source(input.type), "n." + std::string(input.name));
    }
    route_outputs(sockets.outputs);
    builder_.node("out", R"("kind": "output")");
    return builder_.build(name);
  }

 private:
  // Returns the "node.socket" of a source of the given type, adding the source node on first use.
  // Color and Texture2d inputs both read the track's colour.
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
          // The recursive call makes sure "time" exists before time.frame is used. v3.z stays
          // unconnected.
          builder_.edge(source(SocketType::Float), "v3.x").edge("time.frame", "v3.y");
        }
        return "v3.vector";
      case SocketType::Vec4:
        if (need("v4", R"("kind": "combineVector", "dim": "four")")) {
          // Only x and w are fed; y and z keep their defaults.
          builder_.edge(source(SocketType::Float), "v4.x").edge("time.frame", "v4.w");
        }
        return "v4.vector";
      case SocketType::Color:
      case SocketType::Texture2d:
        need("src", R"("kind": "inputTrack", "slotName": "self", "filter": "linear", "wrap": "repeat")");
        return "src.color";
    }
    // Reached only for a type outside the cases above, and then yields an empty endpoint.
    return {};
  }

  // Adds a source node once; true when it was added now.
  bool need(const std::string& id, std::string_view fields) {
    // insert reports false when the id was already present, so each source node is added once.
    if (!added_.insert(id).second) return false;
    builder_.node(id, fields);
    return true;
  }

  // When any output is Vec4 or Color, the first such output goes straight to out.color and the
  // rest are dropped. Otherwise up to four outputs fill r, g, b and a in order: floats directly,
  // and other types through a separateVector's y. A Vec2 uses a two-wide split; any other type
  // uses a three-wide one. For example, a three-wide separateVector's x, y and z go to r, g and b.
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
      // Outputs beyond the fourth channel stay unrouted.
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

// Wraps the word in quotes without escaping, which is enough for the model's enum words used here.
std::string quoted(std::string_view word) { return "\"" + std::string(word) + "\""; }

}  // namespace

std::vector<NamedGraph> valid_graph_table() {
  std::vector<std::pair<std::string, std::string>> nodes;  // name, fields of the node under test
  for (std::string_view op : model::kMathOpWords) {
    nodes.emplace_back("math " + std::string(op), R"("kind": "math", "op": )" + quoted(op));
  }
  std::size_t rotation = 0;
  for (std::string_view op : model::kVectorMathOpWords) {
    // cross gets three. Every other op takes the next of kVectorDimWords by a counter modulo 3,
    // and cross does not advance that counter. So the first non-cross op gets kVectorDimWords[0],
    // the second [1], and so on.
    const std::string_view dim = op == "cross" ? "three" : model::kVectorDimWords[rotation++ % 3];
    nodes.emplace_back("vectorMath " + std::string(op) + " " + std::string(dim),
                       R"("kind": "vectorMath", "op": )" + quoted(op) + R"(, "dim": )" + quoted(dim));
  }
  // One entry for every combination of kind, basis and dimension.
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
  // texture2d is not among these parameter types.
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
  // The names and fields are moved out, because `nodes` is not used after this loop.
  for (auto& [name, fields] : nodes) {
    model::NodeGraph graph = Harness(fields).build(name);
    table.push_back({std::move(name), std::move(graph)});
  }
  return table;
}

std::vector<NamedGraph> edge_graph_table() {
  constexpr const char* kRgb = R"("kind": "combineRgb")";
  constexpr const char* kOut = R"("kind": "output")";
  constexpr const char* kCos = R"("kind": "math", "op": "cos")";  // cos(0) = 1
  constexpr const char* kTrack = R"("kind": "inputTrack", "slotName": "self", "filter": "linear", "wrap": "repeat")";
  const auto math = [](std::string_view op) { return R"("kind": "math", "op": )" + quoted(op); };
  const auto vector_math = [](std::string_view op, std::string_view dim) {
    return R"("kind": "vectorMath", "op": )" + quoted(op) + R"(, "dim": )" + quoted(dim);
  };
  // `source` ("node.socket", a Float) into the red channel of the output.
  const auto into_red = [&](GraphBuilder g, std::string_view source) {
    return g.node("rgb", kRgb).node("out", kOut).edge(source, "rgb.r").edge("rgb.color", "out.color");
  };

  std::vector<NamedGraph> table;
  // Each graph is built with its table name as the graph id.
  const auto add = [&](std::string name, const GraphBuilder& g) { table.push_back({name, g.build(name)}); };

  add("math divide unconnected (0 / 0)", into_red(GraphBuilder().node("d", math("divide")), "d.result"));
  add("math divide by zero (1 / 0)",
      into_red(GraphBuilder().node("one", kCos).node("d", math("divide")).edge("one.result", "d.a"), "d.result"));
  add("math sqrt of a negative",
      into_red(GraphBuilder()
                   .node("one", kCos)
                   .node("neg", math("subtract"))
                   .node("r", math("sqrt"))
                   .edge("one.result", "neg.b")
                   .edge("neg.result", "r.value"),
               "r.result"));
  // The unconnected modulo folds to NaN, and adding time keeps the NaN in a live expression.
  add("math modulo by zero downstream of NaN",
      into_red(GraphBuilder()
                   .node("m", math("modulo"))
                   .node("t", R"("kind": "inputTime")")
                   .node("add", math("add"))
                   .edge("m.result", "add.a")
                   .edge("t.seconds", "add.b"),
               "add.result"));
  // min is 1, above the unconnected max, so the constant bounds are unordered.
  add("math clamp with unordered constant bounds",
      into_red(GraphBuilder().node("one", kCos).node("c", math("clamp")).edge("one.result", "c.min"), "c.result"));
  // Components of a constant colour or vector are constant expressions that the compiler
  // evaluates itself.
  add("separateVector of a constant into a divide",
      into_red(GraphBuilder()
                   .node("split", R"("kind": "separateVector", "dim": "two")")
                   .node("d", math("divide"))
                   .edge("split.x", "d.a"),
               "d.result"));
  add("separateRgb of a constant into a power overflowing",
      into_red(GraphBuilder()
                   .node("split", R"("kind": "separateRgb")")
                   .node("one", kCos)
                   .node("neg", math("subtract"))
                   .node("p", math("pow"))
                   .edge("one.result", "neg.b")
                   .edge("split.r", "p.base")
                   .edge("neg.result", "p.exponent"),
               "p.result"));
  add("separateRgb of a constant into a clamp with unordered bounds",
      into_red(GraphBuilder()
                   .node("split", R"("kind": "separateRgb")")
                   .node("one", kCos)
                   .node("c", math("clamp"))
                   .edge("split.g", "c.value")
                   .edge("one.result", "c.min"),
               "c.result"));
  add("colorRamp on a constant component with a steep segment",
      GraphBuilder()
          .node("split", R"("kind": "separateRgb")")
          .node("r", R"("kind": "colorRamp", "interpolation": "linear", "stops": [[-1e33, [0, 0, 0, 1]], [-1e33, [1, 1, 1, 1]]])")
          .node("out", kOut)
          .edge("split.r", "r.fac")
          .edge("r.color", "out.color"));
  add("rgbCurve over a constant colour with a steep segment",
      GraphBuilder()
          .node("c", R"("kind": "rgbCurve", "points": [[-1e33, 0], [-1e33, 1]])")
          .node("out", kOut)
          .edge("c.color", "out.color"));
  add("math clamp of a run-time value with unordered constant bounds",
      into_red(GraphBuilder()
                   .node("one", kCos)
                   .node("t", R"("kind": "inputTime")")
                   .node("c", math("clamp"))
                   .edge("t.seconds", "c.value")
                   .edge("one.result", "c.min"),
               "c.result"));
  // The four-wide divide feeds the output directly. Narrower results are split, and their y goes
  // to red.
  for (std::string_view dim : model::kVectorDimWords) {
    GraphBuilder g;
    g.node("d", vector_math("divide", dim));
    if (dim == "four") {
      g.node("out", kOut).edge("d.result", "out.color");
    } else {
      g.node("split", R"("kind": "separateVector", "dim": )" + quoted(dim)).edge("d.result", "split.vector");
      g = into_red(std::move(g), "split.y");
    }
    add("vectorMath divide unconnected " + std::string(dim), g);
  }
  add("vectorMath clamp with a NaN bound",
      GraphBuilder()
          .node("nan", vector_math("divide", "four"))
          .node("uv", R"("kind": "inputUv")")
          .node("c4", R"("kind": "combineVector", "dim": "four")")
          .node("c", vector_math("clamp", "four"))
          .node("out", kOut)
          .edge("nan.result", "c.min")
          .edge("c4.vector", "c.value")
          .edge("c.result", "out.color"));
  // The 0 / 0 colour enters both mix divide and mix mix as input a.
  for (std::string_view op : {"divide", "mix"}) {
    add("mix " + std::string(op) + " of a NaN colour",
        GraphBuilder()
            .node("nan", vector_math("divide", "four"))
            .node("m", R"("kind": "mix", "op": )" + quoted(op))
            .node("out", kOut)
            .edge("nan.result", "m.a")
            .edge("m.result", "out.color"));
  }
  add("mix divide unconnected", GraphBuilder().node("m", R"("kind": "mix", "op": "divide")").node("out", kOut).edge(
                                    "m.result", "out.color"));
  for (std::string_view interpolation : {"linear", "constant"}) {
    // The last stop lies at 1e39, beyond the float maximum. The stop colours include 1e39 and
    // -1e300.
    add("colorRamp " + std::string(interpolation) + " beyond the float range",
        GraphBuilder()
            .node("t", R"("kind": "inputTime")")
            .node("r", R"("kind": "colorRamp", "interpolation": )" + quoted(interpolation) +
                           R"(, "stops": [[-3e38, [0, 0, 0, 1]], [3e38, [1e39, -1e300, 0.5, 1]], [1e39, [0, 1, 0, 1]]])")
            .node("out", kOut)
            .edge("t.seconds", "r.fac")
            .edge("r.color", "out.color"));
  }
  add("colorRamp beyond the float range on a constant",
      GraphBuilder()
          .node("r", R"("kind": "colorRamp", "interpolation": "linear", "stops": [[-1e39, [0, 0, 0, 1]], [1e39, [1, 1, 1, 1]]])")
          .node("out", kOut)
          .edge("r.color", "out.color"));
  add("rgbCurve beyond the float range",
      GraphBuilder()
          .node("src", kTrack)
          .node("c", R"("kind": "rgbCurve", "points": [[-1e39, 0], [0.5, 1e39], [1e39, -1e39]])")
          .node("out", kOut)
          .edge("src.color", "c.color")
          .edge("c.color", "out.color"));
  {
    constexpr const char* kParam =
        R"("kind": "inputParameter", "valueType": "float", "default": {"type": "float", "value": 0.5})";
    // The ids "a-1", "a_1" and "a 1", and "x-spectrum" and "x spectrum" alongside the audio node
    // "x", give the generator names that sanitise alike.
    add("ids that sanitise alike",
        GraphBuilder()
            .node("a-1", kParam)
            .node("a_1", kParam)
            .node("a 1", math("sin"))
            .node("x", R"("kind": "inputAudio", "trackId": "music")")
            .node("x-spectrum", kTrack)
            .node("x spectrum", kTrack)
            .node("m", R"("kind": "mix", "op": "add")")
            .node("rgb", kRgb)
            .node("out", kOut)
            .edge("a-1.value", "a 1.value")
            .edge("a 1.result", "rgb.r")
            .edge("a_1.value", "rgb.g")
            .edge("x.spectrum", "rgb.b")
            .edge("x-spectrum.alpha", "rgb.a")
            .edge("x spectrum.color", "m.a")
            .edge("rgb.color", "m.b")
            .edge("m.result", "out.color"));
  }
  {
    // 14 Track inputs and one Audio input: 16 textures, the default per-stage limit.
    GraphBuilder g;
    g.node("x", R"("kind": "inputAudio", "trackId": "music")").node("rgb", kRgb).edge("x.level", "rgb.r");
    std::string previous = "rgb.color";
    // Each track is added into the running colour through its own add mix, so every texture stays
    // live.
    for (int i = 0; i < 14; ++i) {
      const std::string track = "track" + std::to_string(i);
      const std::string mix = "mix" + std::to_string(i);
      g.node(track, kTrack).node(mix, R"("kind": "mix", "op": "add")");
      g.edge(previous, mix + ".a").edge(track + ".color", mix + ".b");
      previous = mix + ".result";
    }
    g.node("out", kOut).edge(previous, "out.color");
    add("16 textures", g);
  }
  return table;
}

}  // namespace velto::node_graph_test
