#pragma once
// Threads of a process, from /proc, and a wait for their number to come down.

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace velto::audio::testing {

inline int thread_count(const std::string& proc = "/proc/self") {
  std::ifstream status(proc + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

// The count once it is at most `limit`, or the last count seen after `timeout`.
inline int wait_for_threads_at_most(int limit, std::chrono::milliseconds timeout,
                                    const std::string& proc = "/proc/self") {
  const auto until = std::chrono::steady_clock::now() + timeout;
  int count = thread_count(proc);
  while (count > limit && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    count = thread_count(proc);
  }
  return count;
}

}  // namespace velto::audio::testing
