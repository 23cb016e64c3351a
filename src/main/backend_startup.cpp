#include "main/backend_startup.h"

namespace velto {

// Stand-in: no GPU start-up yet, so the page is told at once that the backend is ready.
void start_backend(const BackendStartup& startup) { startup.ready->set_ready(); }

}  // namespace velto
