// The program's entry: assembles the shell with the program's callbacks and hands the main thread
// to its event loop. It keeps no state of its own beyond what it passes in.

#include <iostream>

#include "config/app_config.h"
#include "main/dispatcher.h"
#include "main/gpu_window_surface.h"
#include "main/run_event_callbacks.h"
#include "main/setup_app.h"
#include "platform/app_shell.h"
#include "platform/asset_table.h"
#include "platform/updater/self_check.h"
#include "runtime/allocator_policy.h"
#include "runtime/runtime.h"
#include "runtime/state_registry.h"

int main(int argc, char** argv) {
  using namespace velto;
  if (updater::is_self_check(argc, argv)) return 0;  // the updater's check that a new copy runs
  apply_allocator_policy();
  Shell shell(generate_context(), embedded_assets());
  Runtime runtime;
  StateRegistry registry;
  Dispatcher dispatcher(runtime, registry, shell.main_thread(), shell.events());
  GpuWindowSurface surface(registry);

  ShellProgram program;
  program.setup = [&](AppHandle& app) { return setup_app(app, {runtime, registry}); };
  program.on_run_event = [&](AppHandle& app, const RunEvent& event) { on_run_event(app, surface, event, std::cout); };
  program.on_second_instance = on_second_instance;
  program.dispatch = [&](CommandRequest request) { return dispatcher.dispatch_command(std::move(request)); };
  const int code = shell.run(std::move(program), argc, argv);
  // The dispatcher's handlers outlive their tasks: stop the runtime first.
  runtime.shutdown();
  return code;
}
