#pragma once
// Node graphs of a chosen size for the benchmark, shaped like real effects: inputs, a chain of
// noise, fbm, maths and vector nodes, a colour ramp into the output.

#include <cstddef>

#include "model/node_graph.h"

namespace velto::node_graph_bench {

// A valid graph of exactly `nodes` nodes (at least 5), every node live.
model::NodeGraph make_bench_graph(std::size_t nodes);

}  // namespace velto::node_graph_bench
