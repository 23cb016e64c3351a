// The run for a program that links it whole (the test hosts): the launch's arguments are taken out
// of argv by this object's pre-initialisation hook. Kept apart from the run itself because a shared
// library may carry no pre-initialisation array: the program library takes its arguments from the
// program's executable instead (velto_main.cpp).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/deep_link_schemes.h"
#include "main/run_program.h"
#include "platform/deep_link_arguments.h"

namespace velto {

namespace {

// The launch's arguments as taken before any library's initialiser ran; empty when that hook
// did not run. Constant-initialised, so the hook may fill it before this file's own
// initialisation.
constinit std::optional<std::vector<std::string>> early_arguments;

// Runs from the program's pre-initialisation array: after the loader has mapped and relocated the
// libraries, before the first of their initialisers runs and long before main. A deep link (a
// sign-in token) leaves the command line here.
void take_arguments_first(int argc, char** argv, char**) {
  early_arguments = take_launch_arguments(argc, argv, configured_deep_link_schemes());
}

}  // namespace

// In the object that holds this run_program, so that every program calling it carries it.
[[gnu::used, gnu::section(".preinit_array")]] void (*const kTakeArgumentsFirst)(int, char**, char**) =
    take_arguments_first;

int run_program(int argc, char** argv, const ProgramHooks& hooks) {
  std::vector<std::string> args = early_arguments ? std::move(*early_arguments)
                                                  : take_launch_arguments(argc, argv, configured_deep_link_schemes());
  early_arguments.reset();
  return run_program(std::move(args), hooks);
}

}  // namespace velto
