#include "webgpu/graph_compile.h"

#include "rework/node_graph_codegen/generate_wgsl.h"
#include "rework/node_graph_codegen/shader_digest.h"
#include "webgpu/error_scopes.h"

#include <algorithm>
#include <optional>

namespace velto::gpu {

namespace {

// WebGPU's default for both per-stage limits, should the device not answer.
constexpr std::uint32_t kDefaultTextureInputLimit = 16;

GraphCompile failed(std::vector<model::ValidationError> errors) { return GraphCompile{nullptr, std::move(errors)}; }

// The textures a fragment stage of the device may sample: each needs a sampler and a sampled
// texture, so the smaller of the two per-stage limits.
std::uint32_t texture_input_limit(WGPUDevice device) {
  WGPULimits limits{};
  if (wgpuDeviceGetLimits(device, &limits) != WGPUStatus_Success) return kDefaultTextureInputLimit;
  return std::min(limits.maxSampledTexturesPerShaderStage, limits.maxSamplersPerShaderStage);
}

// A graph whose texture and audio inputs need more textures than the device binds fails here, with
// its own text, rather than at layout creation.
std::optional<model::ValidationError> check_texture_inputs(const node_graph_codegen::GraphShader& shader,
                                                           std::uint32_t limit) {
  const std::size_t used = shader.textures.size() + 2 * shader.audio.size();
  if (used <= limit) return std::nullopt;
  return model::ValidationError{std::nullopt, "graph samples " + std::to_string(used) +
                                                  " textures (one per Track input, two per Audio input), "
                                                  "more than the " + std::to_string(limit) +
                                                  " this GPU allows"};
}

// Looks the key up; a hit publishes the graph's success while the map is still locked.
std::shared_ptr<const CompiledGraph> cached(GpuState& state, const std::string& key, const std::string& graph_id) {
  return state.compiled_graphs().find(key, [&] { publish_compile_result(state, graph_id, {}); });
}

}  // namespace

void publish_compile_result(GpuState& state, const std::string& graph_id,
                            const std::vector<model::ValidationError>& errors) {
  state.compile_results().publish(graph_id, errors);
}

GraphCompile compile_graph_pipeline(GpuState& state, const model::NodeGraph& graph) {
  node_graph_codegen::GeneratedWgsl generated = node_graph_codegen::generate_wgsl(graph);
  if (!generated.ok()) {
    publish_compile_result(state, graph.id, generated.errors);
    return failed(std::move(generated.errors));
  }
  return compile_shader_pipeline(state, graph.id, *generated.shader);
}

GraphCompile compile_shader_pipeline(GpuState& state, const std::string& graph_id,
                                     const node_graph_codegen::GraphShader& shader) {
  if (auto too_many = check_texture_inputs(shader, texture_input_limit(state.gpu().raw()))) {
    std::vector<model::ValidationError> errors{std::move(*too_many)};
    publish_compile_result(state, graph_id, errors);
    return failed(std::move(errors));
  }
  const std::string key = node_graph_codegen::shader_digest(shader.wgsl);

  if (auto hit = cached(state, key, graph_id)) return GraphCompile{std::move(hit), {}};

  const RenderGuard guard = state.lock_render();
  // Another thread may have built the same text while this one waited for the render lock.
  if (auto hit = cached(state, key, graph_id)) return GraphCompile{std::move(hit), {}};

  const WGPUTextureFormat format = state.surface_config().format;
  push_scopes(state.gpu().raw());
  Result<CompiledGraph> built = build_compiled_graph(state.gpu().raw(), format, shader);
  const ScopeResults scopes = pop_scopes(state.gpu());
  if (!scopes.clean() || !built.ok()) {
    const std::string why = !scopes.clean() ? scopes.first_error_text() : built.error();
    std::vector<model::ValidationError> errors{{std::nullopt, "shader compile failed: " + why}};
    publish_compile_result(state, graph_id, errors);
    return failed(std::move(errors));  // the objects made go with `built`
  }

  auto compiled = std::make_shared<const CompiledGraph>(std::move(built).value());
  state.compiled_graphs().insert(key, compiled);
  publish_compile_result(state, graph_id, {});
  return GraphCompile{std::move(compiled), {}};
}

GraphCompile compile_graph_blocking(model::NodeGraph graph, std::shared_ptr<GpuState> state) {
  GraphCompile result = compile_graph_pipeline(*state, graph);
  state.reset();
  return result;
}

}  // namespace velto::gpu
