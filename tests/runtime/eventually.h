#pragma once
// Waiting for a condition in a test without asserting on time: the machine is shared, so the
// bound only keeps a broken test from hanging.

#include <chrono>
#include <functional>
#include <thread>

namespace velto::testing {

// Generous: how long a test waits for something before it counts as stuck.
inline constexpr std::chrono::seconds kPatience{60};

// Polls `done` until it holds or kPatience passes; returns whether it holds.
inline bool eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace velto::testing
