#pragma once
// The engine's GPU operations (rework/engine/engine_gpu.h) carried out on the shared GpuState.

#include <memory>

#include "rework/engine/engine_gpu.h"
#include "webgpu/gpu_state.h"

namespace velto::gpu {

std::shared_ptr<engine::EngineGpu> engine_gpu_target(std::shared_ptr<GpuState> state);

}  // namespace velto::gpu
