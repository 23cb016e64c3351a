#include "main/run_program.h"

#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "main/dispatcher.h"
#include "main/gpu_window_surface.h"
#include "main/program_self_check.h"
#include "main/run_event_callbacks.h"
#include "main/setup_app.h"
#include "platform/asset_table.h"
#include "platform/deep_link.h"
#include "platform/updater/self_check.h"
#include "runtime/allocator_policy.h"
#include "runtime/runtime.h"

namespace velto {

namespace {

// The launch's arguments as taken before any library's initialiser ran; empty when that hook
// did not run. Constant-initialised, so the hook may fill it before this file's own
// initialisation.
constinit std::optional<std::vector<std::string>> early_arguments;

// Runs from the program's pre-initialisation array: after the loader has mapped and relocated the
// libraries, before the first of their initialisers runs and long before main. A deep link (a
// sign-in token) leaves the command line here, so other local users reading /proc/<pid>/cmdline
// see it for as short a time as the process allows.
void take_arguments_first(int argc, char** argv, char**) {
  early_arguments = take_launch_arguments(argc, argv, generate_context().deep_link_schemes);
}

}  // namespace

// In the object that holds run_program, so that every program linking the run carries it.
[[gnu::used, gnu::section(".preinit_array")]] void (*const kTakeArgumentsFirst)(int, char**, char**) =
    take_arguments_first;

int run_program(int argc, char** argv, const ProgramHooks& hooks) {
  AppConfig config = generate_context();
  // First of all: a deep link leaves the command line (already done when the hook above ran).
  std::vector<std::string> args = early_arguments ? std::move(*early_arguments)
                                                  : take_launch_arguments(argc, argv, config.deep_link_schemes);
  early_arguments.reset();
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
