#pragma once
// Starts child programs on pipes: a live child with its standard input and output, or a whole run
// with the given input on standard input and its standard output collected.

#include <sys/types.h>

#include <string>
#include <vector>

namespace velto::testing {

// A started child: `in_fd` writes its standard input, `out_fd` reads its standard output. The
// caller owns both descriptors and reaps `pid`. When the pipes cannot be made, all three are -1;
// when fork fails, `pid` is -1 and the descriptors are still open.
struct ChildProcess {
  pid_t pid = -1;
  int in_fd = -1;
  int out_fd = -1;
};

// Forks and runs `program` with `args` (no PATH search); a child that cannot exec exits with 127.
// SIGPIPE handling is the caller's: an ignored SIGPIPE is inherited by the child.
ChildProcess start_process(const std::string& program, const std::vector<std::string>& args);

struct ProcessResult {
  int exit_code = -1;
  std::string out;
};

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::string& input);

}  // namespace velto::testing
