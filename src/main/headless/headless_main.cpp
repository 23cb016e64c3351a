/*
 * Entry point of velto-headless: parses the arguments after the program name and runs the host on
 * standard input and standard output.
 */
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "main/headless/host.h"
#include "main/headless/options.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto options = velto::headless::parse_options(args);
  if (!options) {
    std::fprintf(stderr, "velto-headless: %s\n", options.error().c_str());
    std::fprintf(stderr, "usage: velto-headless [--backend=none|real] [--frames DIR] [--linger MS] [--audio=none|device]\n");
    // A bad command line exits with 2, as start-up failures in run_host do.
    return 2;
  }
  std::ios::sync_with_stdio(false);
  return velto::headless::run_host(*options, std::cin, stdout);
}
