// A node graph as the page sends it: read, validated, turned into WGSL, and built into a render
// pipeline on the GPU (software Vulkan) between error scopes. Invariant: a graph that validates
// and generates also compiles; generation is deterministic.
//
// Without a GPU adapter the target still reads, validates and generates (one line says so).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "model/command_args.h"
#include "model/json_parse.h"
#include "rework/node_graph_codegen/generate_wgsl.h"
#include "webgpu/compiled_graph.h"
#include "webgpu/error_scopes.h"
#include "webgpu/gpu_device.h"

namespace {

std::optional<velto::gpu::GpuDevice> open_device() {
  auto instance = velto::gpu::create_instance();
  if (!instance) return std::nullopt;
  auto adapter = velto::gpu::request_adapter(instance->get(), WGPUBackendType_Vulkan);
  if (!adapter) return std::nullopt;
  auto device = velto::gpu::request_device(instance->get(), adapter->get());
  if (!device) return std::nullopt;
  velto::gpu::Queue queue{wgpuDeviceGetQueue(device->get())};
  return velto::gpu::GpuDevice{std::move(*instance), std::move(*device), std::move(queue)};
}

velto::gpu::GpuDevice* device() {
  static std::optional<velto::gpu::GpuDevice> gpu = [] {
    auto opened = open_device();
    if (!opened) std::fprintf(stderr, "fuzz_node_graph: no GPU adapter, shaders are generated but not compiled\n");
    return opened;
  }();
  return gpu ? &*gpu : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = velto::model::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  nlohmann::json payload = nlohmann::json::object();
  payload["graph"] = std::move(*parsed);
  auto args = velto::model::read_recompile_node_graph_args(velto::model::CommandPayload{&payload});
  if (!args) return 0;

  const auto generated = velto::node_graph_codegen::generate_wgsl(args->graph);
  if (generated.ok() == generated.errors.empty()) std::abort();  // exactly one of the two is set
  if (!(velto::node_graph_codegen::generate_wgsl(args->graph).shader == generated.shader)) std::abort();
  if (!generated.ok()) return 0;

  velto::gpu::GpuDevice* gpu = device();
  if (gpu == nullptr) return 0;
  velto::gpu::push_scopes(gpu->raw());
  auto built = velto::gpu::build_compiled_graph(gpu->raw(), WGPUTextureFormat_BGRA8UnormSrgb, *generated.shader);
  const velto::gpu::ScopeResults scopes = velto::gpu::pop_scopes(*gpu);
  if (!built || !scopes.clean()) {
    std::fprintf(stderr, "fuzz_node_graph: a graph that validates does not compile: %s\n--- WGSL ---\n%s\n",
                 scopes.clean() ? built.error().c_str() : scopes.first_error_text().c_str(),
                 generated.shader->wgsl.c_str());
    std::abort();
  }
  return 0;
}
