#pragma once
// Building and refreshing the graph visual of a clip that carries a node graph, once per frame that
// the engine draws directly (not from the GPU frame cache).

#include "model/node_graph.h"
#include "model/node_graph_compiled.h"
#include "webgpu/gpu_state.h"
#include "webgpu/graph_uniforms.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velto::gpu {

// Compiles `graph` (compile_graph_pipeline: for an unchanged graph a generation, a digest and a
// cache look-up) and returns its errors, touching nothing else, when it does not compile.
//
// Otherwise, holding the render lock and then the graph-visual map for the rest of the update:
// (re)builds the clip's visual when it has none, the frame size changed or the compile returned
// another CompiledGraph; writes the frame (`pixels`: RGBA8, width × 4 bytes a row, no padding),
// the analysis textures (a track without an analysis shows spectrum 0 and waveform 0.5) and the
// uniform block (pack_graph_uniforms, with the clip's matrix for the current preview). The visual
// keeps the transform, so that GpuState::refresh_clip_transforms places it again.
// A GPU error in that work, a zero size or pixels shorter than width × height × 4 remove the
// clip's visual silently; the next update builds it afresh. Returns an empty list then too.
//
// Any thread (the engine's frame loop); the caller holds no lock of GpuState.
std::vector<model::ValidationError> update_graph_visual(GpuState& state, const std::string& clip_id,
                                                        const model::NodeGraph& graph,
                                                        std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                        std::uint32_t height, const ClipTransform& transform,
                                                        float time_x, float time_y, const AudioAnalyses& analyses);

}  // namespace velto::gpu
