#!/usr/bin/env bash
# The node-graph benchmark in one command: builds the release benchmarks, prints the timed table
# (generate_wgsl plus digest against validate alone), then, when valgrind is installed, the
# instructions of one generate + digest call per graph size, and last the first pipeline build
# against a cache hit on the GPU (lavapipe unless VK_ICD_FILENAMES names a driver), and the
# pipeline cache's resident memory over 2,000 colour-ramp drags against keeping every pipeline.
#   bench/node_graph/run.sh
set -euo pipefail
source "$(dirname "$0")/../common.sh"
build_release node_graph_bench node_graph_pipeline_bench node_graph_pipeline_cache_bench
bench=build/bench/node_graph/node_graph_bench
"$bench"

if command -v valgrind >/dev/null; then
  echo
  echo "instructions of one generate_wgsl + digest call (callgrind):"
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
  for nodes in 5 50 200; do
    valgrind --tool=callgrind --callgrind-out-file="$out/cg.$nodes" --collect-atstart=no \
      --toggle-collect='*run_generate_and_digest*' "$bench" --once "$nodes" >/dev/null 2>"$out/log.$nodes"
    instructions=$(grep -m1 '^summary:' "$out/cg.$nodes" | awk '{print $2}')
    printf '  %-4s nodes  %s\n' "$nodes" "$instructions"
  done
fi

use_software_vulkan
echo
echo "compile_graph_pipeline: first build against a cache hit (GPU):"
build/bench/node_graph/node_graph_pipeline_bench

echo
echo "pipeline cache memory over 2,000 colour-ramp drags (GPU):"
build/bench/node_graph/node_graph_pipeline_cache_bench
