// Memory of the compiled-pipeline cache while a colour-ramp stop is dragged: each step is a new
// WGSL text and so a new pipeline. 2,000 steps through compile_graph_pipeline with the bounded
// cache, against the same steps with every pipeline kept alive (what a cache that never forgets
// holds), in one run. Each step ends as a presented frame would: wgpu frees a released pipeline
// only once a later submission has completed, so an empty command buffer is submitted and waited
// for. Figures are resident memory from /proc/self/statm; the bounded pass runs first because
// freed memory is not always returned to the system.
// Runs on whatever Vulkan driver VK_ICD_FILENAMES names (run.sh picks lavapipe when unset).

#include "model/json_parse.h"
#include "model/node_graph.h"
#include "offscreen_window.h"
#include "webgpu/graph_compile.h"
#include "webgpu/gpu_startup.h"

#include <webgpu/wgpu.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSteps = 2000;

// An empty submission, waited for: what a presented frame does for the device's clean-up.
void finish_frame(velto::GpuState& state) {
  WGPUDevice device = state.gpu().raw();
  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, nullptr);
  WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
  wgpuQueueSubmit(state.gpu().raw_queue(), 1, &commands);
  wgpuCommandBufferRelease(commands);
  wgpuCommandEncoderRelease(encoder);
  wgpuDevicePoll(device, true, nullptr);
}

double resident_mib() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The graph with its first ramp stop at `position`, as the editor pushes it during a drag.
velto::model::NodeGraph ramp_graph(int step, const char* pass) {
  const std::string position = std::to_string(0.1 + 0.0004 * step);
  const std::string text =
      std::string(R"({"id": "ramp-)") + pass + R"(", "name": "drag", "nodes": [
        {"id": "uv", "kind": "inputUv"},
        {"id": "split", "kind": "separateVector", "dim": "two"},
        {"id": "ramp", "kind": "colorRamp", "interpolation": "linear",
         "stops": [[)" + position + R"(, [1, 0, 0, 1]], [0.9, [0, 0, 1, 1]]]},
        {"id": ")" + pass + R"(", "kind": "output"}],
      "edges": [
        {"id": "e1", "fromNode": "uv", "fromSocket": "uv", "toNode": "split", "toSocket": "vector"},
        {"id": "e2", "fromNode": "split", "fromSocket": "x", "toNode": "ramp", "toSocket": "fac"},
        {"id": "e3", "fromNode": "ramp", "fromSocket": "color", "toNode": ")" + pass + R"(", "toSocket": "color"}]})";
  auto json = velto::model::parse_json(text);
  auto graph = velto::model::read_node_graph(*json);
  return std::move(graph).value();
}

}  // namespace

int main() {
  using namespace velto::gpu;
  auto started = start_gpu(velto::bench::offscreen_window(64, 64));
  if (!started) {
    std::fprintf(stderr, "pipeline cache bench: no GPU: %s\n", started.error().c_str());
    return 1;
  }
  velto::GpuState& state = **started;

  std::printf("%-34s %-12s %-12s %s\n", "2,000 ramp drags", "start MiB", "end MiB", "pipelines kept");
  // Bounded: the cache alone decides what stays.
  double before = resident_mib();
  for (int step = 0; step < kSteps; ++step) {
    if (!compile_graph_pipeline(state, ramp_graph(step, "bounded")).ok()) {
      std::fprintf(stderr, "pipeline cache bench: step %d did not compile\n", step);
      return 1;
    }
    finish_frame(state);
  }
  std::printf("%-34s %-12.1f %-12.1f %zu\n", "bounded cache (least recently used)", before, resident_mib(),
              state.compiled_graphs().size());

  // Reference: every pipeline kept, as a cache that never forgets would.
  std::vector<std::shared_ptr<const CompiledGraph>> kept;
  before = resident_mib();
  for (int step = 0; step < kSteps; ++step) {
    GraphCompile compiled = compile_graph_pipeline(state, ramp_graph(step, "kept"));
    if (!compiled.ok()) {
      std::fprintf(stderr, "pipeline cache bench: step %d did not compile\n", step);
      return 1;
    }
    kept.push_back(std::move(compiled.compiled));
    finish_frame(state);
  }
  std::printf("%-34s %-12.1f %-12.1f %zu\n", "every pipeline kept (reference)", before, resident_mib(), kept.size());
  return 0;
}
