// A node graph as the page sends it: read, validated, turned into WGSL, and compiled on the GPU
// (software Vulkan) between error scopes: its shader module, or with VELTO_FUZZ_PIPELINES set the
// whole render pipeline. Invariant: a graph that validates and generates also compiles;
// generation is deterministic.
//
// Without a GPU adapter the target still reads, validates and generates (one line says so).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "model/command_args.h"
#include "model/json_parse.h"
#include "rework/node_graph_codegen/generate_wgsl.h"
#include "webgpu/compiled_graph.h"
#include "webgpu/error_scopes.h"
#include "webgpu/gpu_device.h"
#include "webgpu/pipeline_objects.h"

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

bool build_pipelines() {
  static const bool enabled = std::getenv("VELTO_FUZZ_PIPELINES") != nullptr;
  return enabled;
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
  if (generated.ok() != generated.errors.empty()) std::abort();  // exactly one of the two is set
  if (const auto again = velto::node_graph_codegen::generate_wgsl(args->graph); !(again.shader == generated.shader)) {
    std::fprintf(stderr, "fuzz_node_graph: generation differs between two runs\n--- first ---\n%s\n--- second ---\n%s\n",
                 generated.ok() ? generated.shader->wgsl.c_str() : "(errors)",
                 again.ok() ? again.shader->wgsl.c_str() : "(errors)");
    std::abort();
  }
  if (!generated.ok()) return 0;

  velto::gpu::GpuDevice* gpu = device();
  if (gpu == nullptr) return 0;
  // The shader module is where the implementation parses and validates the WGSL; building the
  // whole pipeline as well (the bindings against the layout) costs a shader compile per input on
  // software Vulkan, so it is done only when VELTO_FUZZ_PIPELINES is set.
  velto::gpu::push_scopes(gpu->raw());
  std::string failure;
  if (build_pipelines()) {
    auto built = velto::gpu::build_compiled_graph(gpu->raw(), WGPUTextureFormat_BGRA8UnormSrgb, *generated.shader);
    if (!built) failure = built.error();
  } else if (!velto::gpu::make_wgsl_module(gpu->raw(), generated.shader->wgsl, "fuzzed graph shader")) {
    failure = "the shader module could not be created";
  }
  const velto::gpu::ScopeResults scopes = velto::gpu::pop_scopes(*gpu);
  if (!failure.empty() || !scopes.clean()) {
    std::fprintf(stderr, "fuzz_node_graph: a graph that validates does not compile: %s\n--- WGSL ---\n%s\n",
                 scopes.clean() ? failure.c_str() : scopes.first_error_text().c_str(),
                 generated.shader->wgsl.c_str());
    std::abort();
  }
  return 0;
}
