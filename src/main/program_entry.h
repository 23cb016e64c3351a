#pragma once
// The seam between the program's small executable (velto_main.cpp) and the program library that it
// loads: the one function the library exports, which the executable looks up by this name.

#include <string>
#include <vector>

namespace velto {

inline constexpr char kProgramEntryName[] = "velto_program_entry";

}  // namespace velto

// Runs the program (run_program) with the launch's arguments, the program path first, as the
// executable took them before any library started; takes them over. Returns the exit code.
extern "C" int velto_program_entry(std::vector<std::string>* args);
