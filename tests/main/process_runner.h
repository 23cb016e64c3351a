#pragma once
// Runs a program with the given input on standard input and collects its standard output.

#include <string>
#include <vector>

namespace velto::testing {

struct ProcessResult {
  int exit_code = -1;
  std::string out;
};

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::string& input);

}  // namespace velto::testing
