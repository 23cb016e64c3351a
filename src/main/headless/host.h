#pragma once
// velto-headless: the native program without a window. Reads one JSON request per line from
// `in`, dispatches it as the shell would, and writes answers and events as JSON lines to `out`.
// At the end of input it keeps running for the linger time, then shuts down: output closed (a
// pending answer is dropped without a line), tasks aborted, threads joined.

#include <cstdio>
#include <istream>

#include "main/headless/options.h"

namespace velto::headless {

// Returns the process exit code: 0 after a clean shutdown, 1 after one when a frame could not be
// written to the frames folder, 2 when the backend cannot start or the frames folder cannot be
// created.
int run_host(const Options& options, std::istream& in, std::FILE* out);

}  // namespace velto::headless
