#pragma once
// The start-up window every GPU benchmark hands to the GPU start-up: a fixed inner size and our
// offscreen surface, whose frames go to `sink` (none: they are dropped after read-back).

#include <cstdint>
#include <memory>

#include "base/frame_sink.h"
#include "webgpu/gpu_startup.h"

namespace velto::bench {

gpu::StartupWindow offscreen_window(std::uint32_t width, std::uint32_t height,
                                    std::shared_ptr<FrameSink> sink = nullptr);

}  // namespace velto::bench
