/*
 * Checks read_node_graph and read_message on graphs, nodes and edges. Graphs and edges accept
 * objects or positional arrays, while nodes accept only objects. A node's position is {x, y} or
 * [x, y] and reads as 0,0 when its key is absent. Edges are not matched against nodes, duplicates
 * are kept, and the rejection tables pin the exact text of whichever fault is reported first.
 */
#include "model/node_graph.h"

#include <string>

#include <gtest/gtest.h>

#include "json_test_support.h"

namespace velto::model {
namespace {

using testing::Case;
using testing::parse;
using testing::read_message;

// Kinds are camelCase words, mix takes its op from a sibling key, and the unknown "label" is
// ignored. The array edge follows the order id, fromNode, fromSocket, toNode, toSocket.
constexpr std::string_view kGraph = R"({
  "id": "g1", "name": "Glow",
  "nodes": [
    {"id": "uv", "position": {"x": 360, "y": 200}, "kind": "inputUv"},
    {"id": "m", "position": [10.5, -3], "kind": "mix", "op": "screen"},
    {"id": "out", "kind": "output", "label": "ignored"}
  ],
  "edges": [
    {"id": "e1", "fromNode": "uv", "fromSocket": "uv", "toNode": "m", "toSocket": "a"},
    ["e2", "m", "out", "nowhere", "color"]
  ]
})";

TEST(NodeGraph, ReadsNodesEdgesAndPositions) {
  const auto graph = read_node_graph(parse(kGraph));
  ASSERT_TRUE(graph.ok()) << graph.error();
  EXPECT_EQ(graph->id, "g1");
  EXPECT_EQ(graph->name, "Glow");
  ASSERT_EQ(graph->nodes.size(), 3u);
  EXPECT_EQ(graph->nodes[0], (GraphNode{"uv", {360.0, 200.0}, {NodeKind::InputUv{}}}));
  EXPECT_EQ(graph->nodes[1], (GraphNode{"m", {10.5, -3.0}, {NodeKind::Mix{MixOp::Screen}}}));
  // The output node has no position key, so it reads at 0,0.
  EXPECT_EQ(graph->nodes[2], (GraphNode{"out", {0.0, 0.0}, {NodeKind::Output{}}}));
  ASSERT_EQ(graph->edges.size(), 2u);
  EXPECT_EQ(graph->edges[0], (Edge{"e1", "uv", "uv", "m", "a"}));
  // References are not checked: "nowhere" names no node.
  EXPECT_EQ(graph->edges[1], (Edge{"e2", "m", "out", "nowhere", "color"}));
}

TEST(NodeGraph, FormsAgreeAndNothingIsDeduplicated) {
  const auto object = read_node_graph(parse(R"({"id":"g","name":"n","nodes":[],"edges":[]})"));
  const auto array = read_node_graph(parse(R"(["g","n",[],[]])"));
  ASSERT_TRUE(object.ok() && array.ok());
  EXPECT_EQ(*object, *array);
  EXPECT_TRUE(object->nodes.empty() && object->edges.empty());

  // The second node gives its kind as the number 4. It reads as the same kind as "inputTime",
  // which is why the two nodes compare equal.
  const auto twice = read_node_graph(parse(
      R"({"id":"g","name":"n","edges":[["e","a","o","a","i"],["e","a","o","a","i"]],)"
      R"("nodes":[{"id":"a","kind":"inputTime"},{"id":"a","kind":4,"Position":{"x":9}}]})"));
  ASSERT_TRUE(twice.ok()) << twice.error();
  ASSERT_EQ(twice->nodes.size(), 2u);
  EXPECT_EQ(twice->nodes[0], twice->nodes[1]);  // "Position" is no position key: x 0, y 0
  EXPECT_EQ(twice->edges.size(), 2u);
}

TEST(NodeGraph, GraphRejections) {
  // A graph array needs exactly four items, and a value that is neither an object nor an array
  // names the struct in its message.
  const Case cases[] = {
      {R"({"id":"g","name":"n","nodes":[]})", "missing field `edges`"},
      {"{}", "missing field `id`"},
      {R"({"id":"g","nodes":[],"edges":[]})", "missing field `name`"},
      {R"({"id":"g","name":"n","nodes":null,"edges":[]})", "invalid type: null, expected a sequence"},
      {R"({"id":5,"name":"n","nodes":[],"edges":[]})", "invalid type: integer `5`, expected a string"},
      // "edges" sorts before "nodes".
      {R"({"id":"g","name":"n","nodes":[{"kind":"output"}],"edges":[{"id":"e"}]})",
       "missing field `fromNode`"},
      {R"(["g","n",[]])", "invalid length 3, expected struct NodeGraph with 4 elements"},
      {R"(["g","n",[],[],0])", "invalid length 5, expected fewer elements in array"},
      {"[]", "invalid length 0, expected struct NodeGraph with 4 elements"},
      {"5", "invalid type: integer `5`, expected struct NodeGraph"},
      {"null", "invalid type: null, expected struct NodeGraph"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_message<NodeGraph>(c.text), c.expected) << c.text;
}

TEST(NodeGraph, NodeRejections) {
  // A node written as an array is rejected outright, unlike graphs and edges. A null position is a
  // type error rather than a missing key, which defaults to 0,0.
  const Case cases[] = {
      {R"(["n","output"])", "invalid type: sequence, expected struct GraphNode"},
      {"null", "invalid type: null, expected struct GraphNode"},
      {R"({"id":5,"kind":"output"})", "invalid type: integer `5`, expected a string"},
      // "id" is settled before the kind is read.
      {R"({"kind":"bogus"})", "missing field `id`"},
      {R"({"ID":"n","kind":"output"})", "missing field `id`"},
      {"{}", "missing field `id`"},
      // The position is read during the walk, the kind only after it.
      {R"({"id":"n","position":null,"kind":"bogus"})", "invalid type: null, expected struct NodePosition"},
      {R"({"id":"n","position":{"x":true,"y":0},"kind":"output"})", "invalid type: boolean `true`, expected f64"},
      {R"({"id":"n","position":[1],"kind":"output"})",
       "invalid length 1, expected struct NodePosition with 2 elements"},
      {R"({"id":"n","position":[],"kind":"output"})",
       "invalid length 0, expected struct NodePosition with 2 elements"},
      {R"({"id":"n","position":[1,2,3],"kind":"output"})", "invalid length 3, expected fewer elements in array"},
      {R"({"id":"n","position":{"x":1},"kind":"output"})", "missing field `y`"},
      {R"({"id":"n","position":{"y":1},"kind":"output"})", "missing field `x`"},
      {R"({"id":"n","position":"0,0","kind":"output"})", R"(invalid type: string "0,0", expected struct NodePosition)"},
      {R"({"id":"n","position":[1,2]})", "missing field `kind`"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_message<GraphNode>(c.text), c.expected) << c.text;
}

TEST(NodeGraph, EdgeRejections) {
  // An edge array needs exactly five items. A null fromNode is reported as a wrong type before the
  // missing keys after it.
  const Case cases[] = {
      {R"(["e","a","o","b","i"])", "ok"},
      {R"(["e","a","o","b"])", "invalid length 4, expected struct Edge with 5 elements"},
      {R"(["e","a","o","b","i","x"])", "invalid length 6, expected fewer elements in array"},
      {R"({"id":"e","fromNode":"a","fromSocket":"o","toNode":"b"})", "missing field `toSocket`"},
      {R"({"fromSocket":"o","toNode":"b","toSocket":"i"})", "missing field `id`"},
      {R"({"id":"e","fromNode":null})", "invalid type: null, expected a string"},
      {R"(["e",1,"o","b","i"])", "invalid type: integer `1`, expected a string"},
      {"true", "invalid type: boolean `true`, expected struct Edge"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_message<Edge>(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace velto::model
