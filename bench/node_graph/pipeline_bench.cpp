// compile_graph_pipeline on the GPU: the first build of a pipeline (a WGSL text not seen before:
// generation, digest, shader module, layouts and render pipeline between error scopes) against a
// cache hit (generation, digest and a map look-up), which is what every later compile and every
// per-frame graph-visual update of an unchanged graph costs. Graphs of 5, 50 and 200 nodes.
// Runs on whatever Vulkan driver VK_ICD_FILENAMES names (run.sh picks lavapipe when unset).
// Prints figures only; it asserts nothing about time.

#include "bench_graphs.h"
#include "offscreen_window.h"
#include "webgpu/graph_compile.h"
#include "webgpu/gpu_startup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using velto::model::NodeGraph;

constexpr int kBuilds = 12;
constexpr int kHits = 200;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The same graph with every node id suffixed, so that its WGSL text (and digest) is new.
NodeGraph renamed(const NodeGraph& graph, const std::string& suffix) {
  NodeGraph out = graph;
  for (auto& node : out.nodes) node.id += suffix;
  for (auto& edge : out.edges) {
    edge.from_node += suffix;
    edge.to_node += suffix;
  }
  return out;
}

template <class Work>
double time_us(Work work) {
  const auto started = Clock::now();
  work();
  return std::chrono::duration<double, std::micro>(Clock::now() - started).count();
}

}  // namespace

int main() {
  using namespace velto::gpu;
  auto started = start_gpu(velto::bench::offscreen_window(64, 64));
  if (!started) {
    std::fprintf(stderr, "pipeline bench: no GPU: %s\n", started.error().c_str());
    return 1;
  }
  velto::GpuState& state = **started;

  std::printf("%-6s %-18s %-16s %s\n", "nodes", "first build ms", "cache hit us", "first build / hit");
  for (std::size_t nodes : {5, 50, 200}) {
    const NodeGraph graph = velto::node_graph_bench::make_bench_graph(nodes);
    std::vector<double> builds;
    bool failed = false;
    for (int i = 0; i < kBuilds && !failed; ++i) {
      const NodeGraph fresh = renamed(graph, "_" + std::to_string(nodes) + "_" + std::to_string(i));
      builds.push_back(time_us([&] { failed = !compile_graph_pipeline(state, fresh).ok(); }));
    }
    std::vector<double> hits;
    for (int i = 0; i < kHits && !failed; ++i) {
      // The first of these builds the plain graph's pipeline; it is not counted.
      const double us = time_us([&] { failed = !compile_graph_pipeline(state, graph).ok(); });
      if (i > 0) hits.push_back(us);
    }
    if (failed) {
      std::fprintf(stderr, "pipeline bench: the %zu-node graph did not compile\n", nodes);
      return 1;
    }
    const double build_us = median(builds);
    const double hit_us = median(hits);
    std::printf("%-6zu %-18.2f %-16.2f %.0fx\n", graph.nodes.size(), build_us / 1000.0, hit_us, build_us / hit_us);
  }
  return 0;
}
