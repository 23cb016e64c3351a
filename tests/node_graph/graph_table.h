#pragma once
// A table of small valid graphs, one per node kind and setting: every math and vector-math
// operation (vector widths rotating), every noise and fbm basis and dimension, every mix
// operation, both ramp modes, curves, every parameter type, texture and audio inputs, and the
// vector and channel nodes. Each graph wires the node under test ("n") from sources of its input
// types and routes its outputs into the Output node, so every node of the graph is live.
//
// Meant for any suite that must check all of them, such as shader creation on the GPU: link
// velto_node_graph_test_graphs.

#include <string>
#include <vector>

#include "model/node_graph.h"

namespace velto::node_graph_test {

struct NamedGraph {
  std::string name;
  model::NodeGraph graph;
};

std::vector<NamedGraph> valid_graph_table();

// Valid graphs at the edges of what a WGSL compiler accepts: unconnected divisions whose folds
// are NaN or infinite, ramp stops and curve points beyond the 32-bit float range, clamps with
// unordered constant bounds, node ids that sanitise alike, and as many texture inputs as a
// device binds by default (16). Every one must compile.
std::vector<NamedGraph> edge_graph_table();

}  // namespace velto::node_graph_test
