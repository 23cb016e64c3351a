#pragma once
// A program whose self-check hangs after starting two processes, for the tests of what a hung
// check leaves behind: one process stays in the check's process group, one leaves it for a
// session of its own (setsid). Each one's pid is written to a file in a folder the test names.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velto::testing {

// The program's text (a shell script) writing the pids into `pids`.
std::string hanging_program(const std::filesystem::path& pids);

// The two pids, once both were written (nothing when they were not within 60 s).
std::vector<pid_t> started_pids(const std::filesystem::path& pids);

// True once `pid` is gone, not even a zombie left (waits up to 10 s). A process still there then
// is killed, not to be left to the next test.
bool ended(pid_t pid);

// The parent of `pid`, from /proc; -1 when it cannot be read.
pid_t parent_of(pid_t pid);

}  // namespace velto::testing
