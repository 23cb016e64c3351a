// GAP: the GPU backend start-up plugs in here (spawn it on context.runtime and return).
#include "main/headless/backend_hook.h"

namespace velto::headless {

BackendStart real_backend_start() { return {}; }

}  // namespace velto::headless
