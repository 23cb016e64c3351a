#pragma once
// The two callbacks the entry gives the shell. Both run on the main thread and keep no state.

#include <ostream>
#include <string>
#include <vector>

#include "main/window_surface.h"
#include "platform/app_handle.h"

namespace velto {

// A window resize reconfigures the GPU surface (0 taken as 1); a web-view event is echoed on
// `out` as "Received event from {label}: {debug}"; every other event is left to the shell.
void on_run_event(AppHandle& app, WindowSurface& surface, const RunEvent& event, std::ostream& out);

// Brings window `main` to the front: restored when minimised, then focused. The shell has already
// taken a deep link from `args`; the working directory is not used.
void on_second_instance(AppHandle& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace velto
