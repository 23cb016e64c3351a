/*
 * Tests graph validation, topological ordering and the socket list of each node kind. Graphs are
 * built with GraphBuilder from node ids, JSON field fragments and edges written "node.socket",
 * each with an optional edge id. validate returns every ValidationError it finds, each tied either
 * to a node id or to the whole graph, and the cases compare the complete list, so both content and
 * order are pinned: output count first, then per-node checks, then each edge in list order, then
 * cycles. topological_order seeds a stack with the unfed nodes in list order and reports anything
 * it cannot reach as leftover, in list order. The last test pins each kind's sockets as name:Type
 * pairs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph_builder.h"
#include "rework/node_graph/graph_queries.h"
#include "rework/node_graph/node_sockets.h"
#include "rework/node_graph/topological_order.h"
#include "rework/node_graph/validate.h"

namespace velto::node_graph {
namespace {

using model::ValidationError;
using node_graph_test::GraphBuilder;
using Errors = std::vector<ValidationError>;

// An error about the graph as a whole carries no node id; at() ties one to a node.
ValidationError whole(std::string message) { return {std::nullopt, std::move(message)}; }
ValidationError at(std::string id, std::string message) { return {std::move(id), std::move(message)}; }

// JSON member fragments that GraphBuilder::node expands into a node of that kind.
constexpr const char* kOutput = R"("kind": "output")";
constexpr const char* kTime = R"("kind": "inputTime")";
constexpr const char* kCombineRgb = R"("kind": "combineRgb")";

// One line per error for failure messages, with "<graph>" standing in for errors not tied to a
// node.
std::string render(const Errors& errors) {
  std::string text;
  for (const auto& e : errors) text += (e.node_id ? *e.node_id : "<graph>") + ": " + e.message + "\n";
  return text;
}

struct ValidationCase {
  std::string name;
  GraphBuilder graph;
  Errors expected;
};

TEST(Validate, ReportsEachProblemWithItsNodeAndText) {
  std::vector<ValidationCase> cases;
  cases.push_back({"empty graph", GraphBuilder(), {whole("graph has no Output node")}});
  cases.push_back({"output alone is valid", GraphBuilder().node("out", kOutput), {}});
  // Both outputs are reported, each under its own id and in list order, whatever lies between
  // them.
  cases.push_back({"two outputs",
                   GraphBuilder().node("o1", kOutput).node("t", kTime).node("o2", kOutput),
                   {at("o1", "graph has more than one Output node"),
                    at("o2", "graph has more than one Output node")}});
  // Cross with dim four is rejected while the same node with dim three passes.
  cases.push_back({"cross of four",
                   GraphBuilder()
                       .node("out", kOutput)
                       .node("c4", R"("kind": "vectorMath", "op": "cross", "dim": "four")")
                       .node("c3", R"("kind": "vectorMath", "op": "cross", "dim": "three")"),
                   {at("c4", "Cross is only defined for Vec3")}});
  // Together with the next case: a Color output is accepted by a Vec4 input and a Vec4 output by a
  // Color input.
  cases.push_back({"colour feeds the Vec4 output",
                   GraphBuilder().node("rgb", kCombineRgb).node("out", kOutput).edge("rgb.color", "out.color"),
                   {}});
  cases.push_back({"vec4 feeds a colour input",
                   GraphBuilder()
                       .node("v", R"("kind": "combineVector", "dim": "four")")
                       .node("mix", R"("kind": "mix", "op": "mix")")
                       .node("out", kOutput)
                       .edge("v.vector", "mix.a")
                       .edge("mix.result", "out.color"),
                   {}});
  cases.push_back({"vec3 into the output",
                   GraphBuilder()
                       .node("v", R"("kind": "combineVector", "dim": "three")")
                       .node("out", kOutput)
                       .edge("v.vector", "out.color"),
                   {at("out", "type mismatch on 'color': expected Vec4, got Vec3")}});
  // Float is not widened to Color, so a single Float into a colour socket is a mismatch.
  cases.push_back({"float never widens",
                   GraphBuilder()
                       .node("t", kTime)
                       .node("mix", R"("kind": "mix", "op": "screen")")
                       .node("out", kOutput)
                       .edge("t.seconds", "mix.a"),
                   {at("mix", "type mismatch on 'a': expected Color, got Float")}});
  cases.push_back({"texture parameter",
                   GraphBuilder()
                       .node("p", R"("kind": "inputParameter", "valueType": "texture2d",
                                     "default": {"type": "float", "value": 0})")
                       .node("out", kOutput)
                       .edge("p.value", "out.color"),
                   {at("out", "type mismatch on 'color': expected Vec4, got Texture2D")}});
  // The duplicate connection does not stop the type check, so the second edge yields both errors.
  cases.push_back({"second edge into an input, also of the wrong type",
                   GraphBuilder()
                       .node("rgb", kCombineRgb)
                       .node("t", kTime)
                       .node("out", kOutput)
                       .edge("rgb.color", "out.color")
                       .edge("t.seconds", "out.color"),
                   {at("out", "input socket 'color' already has a connection"),
                    at("out", "type mismatch on 'color': expected Vec4, got Float")}});
  // Unknown nodes are whole-graph errors that name the edge by the id given as edge()'s third
  // argument.
  cases.push_back({"unknown ends",
                   GraphBuilder()
                       .node("out", kOutput)
                       .node("t", kTime)
                       .edge("ghost.seconds", "out.color", "eA")
                       .edge("t.seconds", "nowhere.x", "eB"),
                   {whole("edge eA references unknown node ghost"),
                    whole("edge eB references unknown node nowhere")}});
  // Once the output socket is found missing, the edge is dropped and its input socket is never
  // checked.
  cases.push_back({"both sockets unknown: only the output's error",
                   GraphBuilder().node("t", kTime).node("out", kOutput).edge("t.nope", "out.nada"),
                   {at("t", "no output socket named 'nope'")}});
  cases.push_back({"unknown input socket",
                   GraphBuilder().node("t", kTime).node("out", kOutput).edge("t.seconds", "out.colour"),
                   {at("out", "no input socket named 'colour'")}});
  // m feeds itself, and every node downstream of the cycle is reported too, since none of them is
  // ever reached by the ordering.
  cases.push_back({"self edge and what it feeds",
                   GraphBuilder()
                       .node("m", R"("kind": "math", "op": "add")")
                       .node("rgb", kCombineRgb)
                       .node("out", kOutput)
                       .edge("m.result", "m.a")
                       .edge("m.result", "rgb.r")
                       .edge("rgb.color", "out.color"),
                   {at("m", "node is part of a cycle"), at("rgb", "node is part of a cycle"),
                    at("out", "node is part of a cycle")}});

  // The whole expected list is compared, so an extra, missing or reordered error fails the case.
  for (const ValidationCase& c : cases) {
    const Errors actual = validate(c.graph.build());
    EXPECT_EQ(actual, c.expected) << c.name << ":\n" << render(actual);
  }
}

// e1 stops at its unknown node and e2 at its unknown socket, e3 passes, and e4 hits the
// already-connected b; e4 and e5 carry matching types, so no mismatch is added.
TEST(Validate, RunsEveryCheckInOrderAndStopsOnlyThatEdge) {
  const model::NodeGraph graph =
      GraphBuilder()
          .node("o1", kOutput)
          .node("x", R"("kind": "vectorMath", "op": "cross", "dim": "four")")
          .node("t", kTime)
          .node("rgb", kCombineRgb)
          .node("o2", kOutput)
          .edge("ghost.value", "rgb.r", "e1")
          .edge("t.minutes", "rgb.g", "e2")
          .edge("t.seconds", "rgb.b", "e3")
          .edge("t.frame", "rgb.b", "e4")
          .edge("rgb.color", "o1.color", "e5")
          .build();
  const Errors expected = {
      at("o1", "graph has more than one Output node"),
      at("o2", "graph has more than one Output node"),
      at("x", "Cross is only defined for Vec3"),
      whole("edge e1 references unknown node ghost"),
      at("t", "no output socket named 'minutes'"),
      at("rgb", "input socket 'b' already has a connection"),
  };
  const Errors actual = validate(graph);
  EXPECT_EQ(actual, expected) << render(actual);
}

// When ids repeat, the node listed later is the one lookups find.
TEST(Validate, LaterOfRepeatedIdsIsTheOneLookedUp) {
  // The first "n" has a "seconds" output, the later one (a combineRgb) does not.
  const model::NodeGraph graph = GraphBuilder()
                                     .node("n", kTime)
                                     .node("n", kCombineRgb)
                                     .node("out", kOutput)
                                     .edge("n.seconds", "out.color")
                                     .build();
  EXPECT_EQ(validate(graph), (Errors{at("n", "no output socket named 'seconds'")}));
}

// zero_in_degree_ids keeps node list order, and an id absent from the map gives an error value
// rather than an exception.
TEST(TopologicalOrder, SeedIsTheUnfedNodesInListOrder) {
  const model::NodeGraph graph = GraphBuilder()
                                     .node("A", kTime)
                                     .node("B", kTime)
                                     .node("C", kCombineRgb)
                                     .edge("A.seconds", "C.r")
                                     .build();
  InDegreeMap in_degree{{"A", 0}, {"B", 0}, {"C", 1}};
  auto seed = zero_in_degree_ids(graph.nodes, in_degree);
  ASSERT_TRUE(seed.ok());
  EXPECT_EQ(*seed, (std::vector<std::string_view>{"A", "B"}));
  in_degree.erase("B");
  auto missing = zero_in_degree_ids(graph.nodes, in_degree);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "no entry found for key");
}

// Helper for graphs without cycles: the order must succeed and cover every node.
std::vector<std::string> order_of(const GraphBuilder& builder) {
  auto order = topological_order(builder.build());
  EXPECT_TRUE(order.ok());
  EXPECT_TRUE(order->complete);
  return order->order;
}

TEST(TopologicalOrder, StackOrderAmongReadyNodes) {
  using Ids = std::vector<std::string>;
  // Ready nodes go on a stack, so the last one pushed comes out first: seeded A, B, C, the order
  // is C, B, A.
  EXPECT_EQ(order_of(GraphBuilder().node("A", kTime).node("B", kTime).node("C", kTime)),
            (Ids{"C", "B", "A"}));
  // Only A starts ready; popping it releases B and then C, and C, pushed last, comes out first.
  EXPECT_EQ(order_of(GraphBuilder()
                         .node("A", kTime)
                         .node("B", kCombineRgb)
                         .node("C", kCombineRgb)
                         .edge("A.seconds", "B.r")
                         .edge("A.seconds", "C.r")),
            (Ids{"A", "C", "B"}));
  // Seeded with [A, B]: B is popped first, C only becomes ready after A.
  EXPECT_EQ(order_of(GraphBuilder()
                         .node("A", kTime)
                         .node("B", kTime)
                         .node("C", kCombineRgb)
                         .edge("A.seconds", "C.r")),
            (Ids{"B", "A", "C"}));
  // A repeated edge counts twice and still releases its target once; unknown ends are skipped.
  EXPECT_EQ(order_of(GraphBuilder()
                         .node("A", kTime)
                         .node("B", kCombineRgb)
                         .edge("A.seconds", "B.r")
                         .edge("A.frame", "B.g")
                         .edge("ghost.x", "B.b")
                         .edge("A.seconds", "ghost.y")),
            (Ids{"A", "B"}));
}

// a and b feed each other and b feeds fed, so all three stay unprocessed while free is ordered.
TEST(TopologicalOrder, LeftoverNodesInListOrder) {
  auto order = topological_order(GraphBuilder()
                                     .node("fed", kCombineRgb)
                                     .node("free", kTime)
                                     .node("a", R"("kind": "math", "op": "add")")
                                     .node("b", R"("kind": "math", "op": "add")")
                                     .edge("a.result", "b.a")
                                     .edge("b.result", "a.a")
                                     .edge("b.result", "fed.r")
                                     .build());
  ASSERT_TRUE(order.ok());
  EXPECT_FALSE(order->complete);
  EXPECT_EQ(order->leftover, (std::vector<std::string>{"fed", "a", "b"}));
}

TEST(TopologicalOrder, RepeatedIdsNeverHangOrWrap) {
  // Both "x" nodes release "out" once each; the order is short although no id is left over.
  auto order = topological_order(node_graph_test::repeated_id_graph());
  ASSERT_TRUE(order.ok());
  EXPECT_FALSE(order->complete);
  EXPECT_TRUE(order->leftover.empty());
}

// Joins sockets as "name:Type" with commas, giving an empty string for a node without sockets.
std::string describe(const SocketList& sockets) {
  std::string text;
  for (const Socket& s : sockets) {
    if (!text.empty()) text += ",";
    text += std::string(s.name) + ":" + std::string(socket_type_name(s.type));
  }
  return text;
}

TEST(NodeSockets, TableOfKinds) {
  struct Row {
    const char* fields;
    const char* inputs;
    const char* outputs;
  };
  // Socket names follow the op (pow takes base and exponent, clamp takes value, min and max), and
  // length and distance return Float at any width.
  const Row rows[] = {
      {R"("kind": "math", "op": "sqrt")", "value:Float", "result:Float"},
      {R"("kind": "math", "op": "pow")", "base:Float,exponent:Float", "result:Float"},
      {R"("kind": "math", "op": "clamp")", "value:Float,min:Float,max:Float", "result:Float"},
      {R"("kind": "math", "op": "mix")", "a:Float,b:Float,t:Float", "result:Float"},
      {R"("kind": "math", "op": "modulo")", "a:Float,b:Float", "result:Float"},
      {R"("kind": "vectorMath", "op": "mix", "dim": "three")", "a:Vec3,b:Vec3,t:Float", "result:Vec3"},
      {R"("kind": "vectorMath", "op": "clamp", "dim": "two")", "value:Vec2,min:Vec2,max:Vec2", "result:Vec2"},
      {R"("kind": "vectorMath", "op": "normalize", "dim": "four")", "value:Vec4", "result:Vec4"},
      {R"("kind": "vectorMath", "op": "length", "dim": "two")", "value:Vec2", "result:Float"},
      {R"("kind": "vectorMath", "op": "distance", "dim": "three")", "a:Vec3,b:Vec3", "result:Float"},
      {R"("kind": "vectorMath", "op": "cross", "dim": "three")", "a:Vec3,b:Vec3", "result:Vec3"},
      {R"("kind": "noise", "basis": "simplex", "dim": "three")", "position:Vec3,scale:Float", "value:Float"},
      {R"("kind": "fbm", "basis": "perlin", "dim": "two")",
       "position:Vec2,scale:Float,octaves:Float,lacunarity:Float,gain:Float", "value:Float"},
      {R"("kind": "inputTime")", "", "seconds:Float,frame:Float"},
      {R"("kind": "inputUv")", "", "uv:Vec2"},
      {R"("kind": "inputParameter", "valueType": "color", "default": {"type": "float", "value": 0})", "",
       "value:Color"},
      {R"("kind": "inputTrack", "slotName": "self", "filter": "linear", "wrap": "repeat")", "uv:Vec2",
       "color:Color,alpha:Float"},
      {R"("kind": "inputAudio", "trackId": "")", "freq:Float,time:Float",
       "level:Float,spectrum:Float,waveform:Float,transient:Float"},
      {R"("kind": "colorRamp", "interpolation": "linear", "stops": [])", "fac:Float", "color:Color,alpha:Float"},
      {R"("kind": "combineRgb")", "r:Float,g:Float,b:Float,a:Float", "color:Color"},
      {R"("kind": "mix", "op": "difference")", "fac:Float,a:Color,b:Color", "result:Color"},
      {R"("kind": "rgbCurve", "points": [])", "fac:Float,color:Color", "color:Color"},
      {R"("kind": "separateRgb")", "color:Color", "r:Float,g:Float,b:Float,a:Float"},
      {R"("kind": "combineVector", "dim": "three")", "x:Float,y:Float,z:Float", "vector:Vec3"},
      {R"("kind": "separateVector", "dim": "four")", "vector:Vec4", "x:Float,y:Float,z:Float,w:Float"},
      {R"("kind": "output")", "color:Vec4", ""},
  };
  for (const Row& row : rows) {
    const model::NodeGraph graph = GraphBuilder().node("n", row.fields).build();
    // Guards against a field fragment that does not yield exactly one node.
    ASSERT_EQ(graph.nodes.size(), 1U) << row.fields;
    const NodeSockets sockets = node_sockets(graph.nodes[0].kind);
    EXPECT_EQ(describe(sockets.inputs), row.inputs) << row.fields;
    EXPECT_EQ(describe(sockets.outputs), row.outputs) << row.fields;
  }
}

}  // namespace
}  // namespace velto::node_graph
