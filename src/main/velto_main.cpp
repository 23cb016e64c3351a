// The program's executable, small on purpose. Any local user can read a process's command line
// (/proc/<pid>/cmdline), and a deep link carries a sign-in token; the loader spends hundreds of
// milliseconds on the program's libraries (GTK, WebKit, ...) before any code of the program runs,
// but only about a millisecond on this executable's (the C and C++ runtimes). So this executable
// takes the arguments and blanks the deep links in argv first, from its pre-initialisation array,
// and only then loads the program library and hands it the arguments it took.
//
// The library is loaded with every symbol bound at once (RTLD_NOW), as the executable itself is
// (-z now): a library that lacks a symbol stops the start here with the loader's message and
// status 127, also in the updater's self-check, not at the symbol's first use.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/deep_link_schemes.h"
#include "main/program_entry.h"
#include "platform/deep_link_arguments.h"

namespace {

// The launch's arguments as taken before any library's initialiser ran. Constant-initialised, so
// the hook may fill it before this file's own initialisation.
constinit std::optional<std::vector<std::string>> early_arguments;

void take_arguments_first(int argc, char** argv, char**) {
  early_arguments = velto::take_launch_arguments(argc, argv, velto::configured_deep_link_schemes());
}

// The program library's path: beside the executable in a build folder, in ../lib in an installed
// folder, the executable's folder being the one the loader calls $ORIGIN (its path with links
// resolved). Named by its full path rather than left to a run path: a dlopen wrapped by another
// library (AddressSanitizer's) would search that library's run path, not this executable's.
// Without that path (no /proc), the bare name: the loader then searches the system's folders,
// never the working folder.
std::string program_library_path() {
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof exe || exe[0] != '/') return VELTO_PROGRAM_LIBRARY;
  std::string folder(exe, static_cast<std::size_t>(n));
  folder.resize(folder.rfind('/') + 1);
  const std::string beside = folder + VELTO_PROGRAM_LIBRARY;
  return ::access(beside.c_str(), F_OK) == 0 ? beside : folder + "../lib/" VELTO_PROGRAM_LIBRARY;
}

int fail_to_load(const char* what) {
  std::fprintf(stderr, "velto: %s\n", what != nullptr ? what : "cannot load the program library");
  return 127;
}

}  // namespace

[[gnu::used, gnu::section(".preinit_array")]] void (*const kTakeArgumentsFirst)(int, char**, char**) =
    take_arguments_first;

int main(int argc, char** argv) {
  std::vector<std::string> args = early_arguments ? std::move(*early_arguments)
                                                  : velto::take_launch_arguments(argc, argv, velto::configured_deep_link_schemes());
  early_arguments.reset();
  void* program = ::dlopen(program_library_path().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (program == nullptr) return fail_to_load(::dlerror());
  auto* entry = reinterpret_cast<decltype(&velto_program_entry)>(::dlsym(program, velto::kProgramEntryName));
  if (entry == nullptr) return fail_to_load(::dlerror());
  return entry(&args);
}
