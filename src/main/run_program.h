#pragma once
// The program's run, as its entry starts it: the shell with the program's callbacks, the runtime,
// the state registry, the command dispatcher and the window surface, made in the order they depend
// on each other and stopped in the order that keeps the dispatcher's handlers valid. The program
// runs it as it is; a test host changes the configuration and wraps the callbacks.

#include <functional>
#include <string>
#include <vector>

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

// Answers the updater's self-check (program_self_check.h) when `args` ask for it, caps the
// allocator's heaps, then runs the shell on the calling (main) thread until it quits and stops the
// runtime. `args` are the launch's arguments as take_launch_arguments took them, the program path
// first. Returns the exit code.
int run_program(std::vector<std::string> args, const ProgramHooks& hooks = {});

// The same for a program that links the run (run_program_argv.cpp): the arguments taken out of
// argv before any library started, by the pre-initialisation hook that comes with this function
// (a deep link leaves the command line there). Call it first thing in main.
int run_program(int argc, char** argv, const ProgramHooks& hooks = {});

}  // namespace velto
