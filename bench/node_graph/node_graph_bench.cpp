// generate_wgsl plus the SHA-256 digest of its text (the work of a compile before any GPU call,
// and of every graph-visual update that hits the pipeline cache) for graphs of 5, 50 and 200
// nodes. The reference in the same run is validate() alone, which generation runs first; the
// digest alone is shown beside it. Prints figures only; it asserts nothing about time.
//
//   node_graph_bench            the timed table
//   node_graph_bench --once N   one generate + digest of the N-node graph, after one warm-up call
//                               (for callgrind: collect run_generate_and_digest only)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench_graphs.h"
#include "rework/node_graph/validate.h"
#include "rework/node_graph_codegen/generate_wgsl.h"
#include "rework/node_graph_codegen/shader_digest.h"

namespace {

using velto::model::NodeGraph;
namespace codegen = velto::node_graph_codegen;

// Kept out of line so that callgrind can collect exactly this call.
[[gnu::noinline]] std::string run_generate_and_digest(const NodeGraph& graph) {
  const codegen::GeneratedWgsl generated = codegen::generate_wgsl(graph);
  if (!generated.ok()) {
    std::fprintf(stderr, "bench graph does not generate: %s\n", generated.errors.front().message.c_str());
    std::exit(1);
  }
  return codegen::shader_digest(generated.shader->wgsl);
}

// The time of one call in microseconds: the fastest of 15 batches, the figure least disturbed by
// other work on a shared machine.
template <class Work>
double fastest_us(Work work) {
  using clock = std::chrono::steady_clock;
  // Size a batch to about 20 ms, then time 15 batches.
  int per_batch = 1;
  for (;;) {
    const auto start = clock::now();
    for (int i = 0; i < per_batch; ++i) work();
    if (clock::now() - start > std::chrono::milliseconds(20) || per_batch > (1 << 20)) break;
    per_batch *= 2;
  }
  std::vector<double> samples;
  for (int batch = 0; batch < 15; ++batch) {
    const auto start = clock::now();
    for (int i = 0; i < per_batch; ++i) work();
    const std::chrono::duration<double, std::micro> spent = clock::now() - start;
    samples.push_back(spent.count() / per_batch);
  }
  return *std::min_element(samples.begin(), samples.end());
}

volatile std::size_t sink = 0;

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--once") {
    const NodeGraph graph = velto::node_graph_bench::make_bench_graph(std::strtoul(argv[2], nullptr, 10));
    // Warm-up outside the collected call: OpenSSL's one-time initialisation alone costs millions
    // of instructions and would swamp the figure.
    sink = sink + codegen::shader_digest(codegen::generate_wgsl(graph).shader->wgsl).size();
    std::printf("%s\n", run_generate_and_digest(graph).c_str());
    return 0;
  }

  std::printf("%-6s %-10s %-14s %-14s %-14s %-16s %s\n", "nodes", "wgsl bytes", "validate us",
              "generate us", "digest us", "gen+digest us", "gen+digest / validate");
  for (std::size_t nodes : {5, 50, 200}) {
    const NodeGraph graph = velto::node_graph_bench::make_bench_graph(nodes);
    const codegen::GeneratedWgsl generated = codegen::generate_wgsl(graph);
    if (!generated.ok()) {
      std::fprintf(stderr, "bench graph of %zu nodes does not generate: %s\n", nodes,
                   generated.errors.front().message.c_str());
      return 1;
    }
    const std::string& wgsl = generated.shader->wgsl;
    const double validate_us = fastest_us([&] { sink = sink + velto::node_graph::validate(graph).size(); });
    const double generate_us = fastest_us([&] { sink = sink + codegen::generate_wgsl(graph).errors.size(); });
    const double digest_us = fastest_us([&] { sink = sink + codegen::shader_digest(wgsl).size(); });
    const double both_us = fastest_us([&] { sink = sink + run_generate_and_digest(graph).size(); });
    std::printf("%-6zu %-10zu %-14.2f %-14.2f %-14.2f %-16.2f %.1fx\n", graph.nodes.size(), wgsl.size(),
                validate_us, generate_us, digest_us, both_us, both_us / validate_us);
  }
  return 0;
}
