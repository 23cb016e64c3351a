/*
 * Reads a node graph from JSON. Record tables bind positions, nodes, edges and the graph to their
 * keys. A node's record reads id and position itself and flattens the rest of the node object into
 * its NodeKind, which node_kind.cpp reads from the buffered leftover entries. read_node_graph
 * reads the top value as a NodeGraph.
 */
#include "model/node_graph.h"

#include "model/read.h"

namespace velto::model {
namespace {

constinit const auto kNodePositionRecord = record<NodePosition>(
    "NodePosition",
    required("x", &NodePosition::x),
    required("y", &NodePosition::y));

// flatten passes every key other than id and position to NodeKind's read_buffered hook. As a
// result, "kind" and the kind's settings stand beside id and position in the same object rather
// than nested.
constinit const auto kGraphNodeRecord = record<GraphNode>(
    "GraphNode",
    required("id", &GraphNode::id),
    defaulted("position", &GraphNode::position),
    flatten(&GraphNode::kind));

// All five strings are required, and they are not matched against the graph's nodes.
constinit const auto kEdgeRecord = record<Edge>(
    "Edge",
    required("id", &Edge::id),
    required("fromNode", &Edge::from_node),
    required("fromSocket", &Edge::from_socket),
    required("toNode", &Edge::to_node),
    required("toSocket", &Edge::to_socket));

constinit const auto kNodeGraphRecord = record<NodeGraph>(
    "NodeGraph",
    required("id", &NodeGraph::id),
    required("name", &NodeGraph::name),
    required("nodes", &NodeGraph::nodes),
    required("edges", &NodeGraph::edges));

}  // namespace

bool read_value(const Json& value, NodePosition& out, Reader& reader) {
  return read_record(value, out, reader, kNodePositionRecord);
}

bool read_value(const Json& value, GraphNode& out, Reader& reader) {
  return read_record(value, out, reader, kGraphNodeRecord);
}

bool read_value(const Json& value, Edge& out, Reader& reader) {
  return read_record(value, out, reader, kEdgeRecord);
}

bool read_value(const Json& value, NodeGraph& out, Reader& reader) {
  return read_record(value, out, reader, kNodeGraphRecord);
}

velto::Result<NodeGraph> read_node_graph(const Json& value) { return read_as<NodeGraph>(value); }

}  // namespace velto::model
