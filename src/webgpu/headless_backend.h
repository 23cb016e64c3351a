#pragma once
// velto-headless's --backend=real: the backend start-up on an offscreen surface of a fixed window
// size, presenting into the host's frame sink (PNG files with --frames DIR, discarded otherwise).
// Wiring: src/main/headless/real_backend.cpp returns velto::gpu::headless_backend_start().

#include "main/headless/backend_hook.h"
#include "webgpu/gpu_startup.h"

namespace velto::gpu {

// The headless "window": no page lies over it, so its size only bounds the presented frames.
inline constexpr WindowSize kHeadlessWindowSize{1280, 720};

headless::BackendStart headless_backend_start();

}  // namespace velto::gpu
