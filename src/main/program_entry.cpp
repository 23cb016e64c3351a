// The program library's entry: the whole program behind the one function its executable calls.

#include "main/program_entry.h"

#include <utility>

#include "main/run_program.h"

extern "C" [[gnu::visibility("default")]] int velto_program_entry(std::vector<std::string>* args) {
  return velto::run_program(std::move(*args));
}
