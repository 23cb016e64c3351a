#pragma once
// velto-headless's --backend=real: the function that starts the real backend start-up (GPU on the
// offscreen surface, audio output or the device-less mixer, engine and preview states) on the
// runtime without waiting for it. Its context and function types live with the GPU start-up
// (webgpu/headless_backend.h).

#include "webgpu/headless_backend.h"

namespace velto::headless {

// The real backend start-up (headless/real_backend.cpp plugs in the GPU start-up).
BackendStart real_backend_start();

}  // namespace velto::headless
