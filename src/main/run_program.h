#pragma once
// The program's run, as its entry starts it: the shell with the program's callbacks, the runtime,
// the state registry, the command dispatcher and the window surface, made in the order they depend
// on each other and stopped in the order that keeps the dispatcher's handlers valid. The program
// runs it as it is; a test host changes the configuration and wraps the callbacks.

#include <functional>

#include "config/app_config.h"
#include "platform/app_shell.h"
#include "runtime/state_registry.h"

namespace velto {

struct ProgramHooks {
  // Changes the configuration generated from the build's settings, before the shell is made.
  std::function<void(AppConfig&)> configure;
  // Changes the assembled callbacks before the run (may wrap them). `shell` and `registry` live
  // until the run has ended.
  std::function<void(ShellProgram&, Shell& shell, StateRegistry& registry)> adjust;
};

// Takes the launch's arguments out of argv first (take_launch_arguments: a deep link leaves the
// command line before any library starts), answers the updater's self-check
// (program_self_check.h) when asked, caps the allocator's heaps, then runs the shell on the
// calling (main) thread until it quits and stops the runtime. Returns the exit code. Call it
// first thing in main.
int run_program(int argc, char** argv, const ProgramHooks& hooks = {});

}  // namespace velto
