/*
 * Builds and runs the program. A self-check request is answered before anything else is made.
 * Otherwise the allocator policy is applied and the hooks adjust the configuration. Then the
 * shell, runtime, registry, dispatcher and surface are made in the order they depend on each
 * other.
 */
#include "main/run_program.h"

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "main/dispatcher.h"
#include "main/gpu_window_surface.h"
#include "main/program_self_check.h"
#include "main/run_event_callbacks.h"
#include "main/setup_app.h"
#include "platform/asset_table.h"
#include "platform/updater/self_check.h"
#include "runtime/allocator_policy.h"
#include "runtime/runtime.h"

namespace velto {

int run_program(std::vector<std::string> args, const ProgramHooks& hooks) {
  AppConfig config = generate_context();
  // Returning here happens before the allocator policy or the shell, so a self-check starts no
  // threads and opens no windows.
  if (updater::is_self_check(args)) {
    auto checked = program_self_check(config, embedded_assets());
    if (checked) return 0;
    std::cerr << checked.error() << "\n";
    return 1;
  }
  apply_allocator_policy();  // before any other thread starts
  if (hooks.configure) hooks.configure(config);
  Shell shell(std::move(config), embedded_assets());
  Runtime runtime;
  StateRegistry registry;
  Dispatcher dispatcher(runtime, registry, shell.main_thread(), shell.events());
  GpuWindowSurface surface(registry);

  ShellProgram program;
  // These callbacks capture the locals by reference, so they stay usable while shell.run below is
  // running.
  program.setup = [&](AppHandle& app) { return setup_app(app, {runtime, registry}); };
  program.on_run_event = [&](AppHandle& app, const RunEvent& event) { on_run_event(app, surface, event, std::cout); };
  program.on_second_instance = on_second_instance;
  program.dispatch = [&](CommandRequest request) { return dispatcher.dispatch_command(std::move(request)); };
  if (hooks.adjust) hooks.adjust(program, shell, registry);
  const int code = shell.run(std::move(program), std::move(args));
  // The dispatcher's handlers outlive their tasks: stop the runtime first.
  runtime.shutdown();
  return code;
}

}  // namespace velto
