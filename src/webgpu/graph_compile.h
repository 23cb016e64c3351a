#pragma once
// Compiling a node graph into a render pipeline: WGSL generation, the pipeline cache keyed by the
// SHA-256 of the text, and the compile outcome reported per graph to the page.
//
// Callers: the `recompile_node_graph` command (compile_graph_blocking, on the blocking pool) and
// update_graph_visual on the engine's frame loop. Any thread; none may hold a lock of GpuState.

#include "model/node_graph.h"
#include "model/node_graph_compiled.h"
#include "rework/node_graph_codegen/graph_shader.h"
#include "webgpu/compiled_graph.h"
#include "webgpu/gpu_state.h"

#include <memory>
#include <string>
#include <vector>

namespace velto::gpu {

// Exactly one of the two is set: the shared pipeline, or a non-empty list of errors.
struct GraphCompile {
  std::shared_ptr<const CompiledGraph> compiled;
  std::vector<model::ValidationError> errors;

  bool ok() const noexcept { return compiled != nullptr; }
};

// Generates the graph's WGSL and returns the cached CompiledGraph of that text, building it first
// when the text is new. Before returning, the outcome has been published under the graph's id.
//
// - Validation or generation errors: returned as they are; no lock taken, no GPU work.
// - Texture and audio inputs needing more textures than the device binds per shader stage (a
//   Track input one, an Audio input two): the one error "graph samples {} textures (one per Track
//   input, two per Audio input), more than the {} this GPU allows" (no node); no GPU work.
// - A cache hit takes only the compiled-pipeline map's lock, never the render lock.
// - A miss takes the render lock (waiting for a frame being drawn), looks again, then builds
//   between error scopes. An error caught there becomes the one error "shader compile failed: {}"
//   (no node), with the implementation's message; nothing is cached, so the next call tries again.
GraphCompile compile_graph_pipeline(GpuState& state, const model::NodeGraph& graph);

// Everything of compile_graph_pipeline after generation, for a shader generated from the graph
// `graph_id`: the device's texture limit, the cache, the build and the published outcome.
GraphCompile compile_shader_pipeline(GpuState& state, const std::string& graph_id,
                                     const node_graph_codegen::GraphShader& shader);

// Records the outcome (empty `errors`: success) for the graph id and emits node-graph-compiled
// when it differs from the one recorded before. Called by compile_graph_pipeline only.
void publish_compile_result(GpuState& state, const std::string& graph_id,
                            const std::vector<model::ValidationError>& errors);

// The body of recompile_node_graph's blocking job: owns the graph and one reference to the state,
// compiles, drops the reference and returns the result unchanged.
GraphCompile compile_graph_blocking(model::NodeGraph graph, std::shared_ptr<GpuState> state);

}  // namespace velto::gpu
