#pragma once
// Threads that start late, as on a machine too loaded to run them at once: while a delay is set,
// every thread the process creates (pthread_create, which the test binary that links this file
// takes over: its link exports the symbol) sleeps that long before it runs its function.

#include <chrono>

namespace velto::audio::testing {

// Zero: threads start on time again.
void start_threads_late(std::chrono::milliseconds delay);

}  // namespace velto::audio::testing
