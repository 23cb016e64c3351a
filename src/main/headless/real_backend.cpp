/*
 * Supplies the real backend start-up by returning the GPU layer's headless start function.
 */
#include "webgpu/headless_backend.h"

namespace velto::headless {

BackendStart real_backend_start() { return gpu::headless_backend_start(); }

}  // namespace velto::headless
