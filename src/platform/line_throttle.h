#pragma once
// Keeps a flood of one kind of diagnostic from filling standard error: each kind passes at most
// once per interval, and the next line of a kind that passes says how many were held back.
// Thread-safe.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace velto {

class LineThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LineThrottle(Clock::duration interval = std::chrono::seconds(1)) : interval_(interval) {}

  // The line to write for one occurrence of `kind` at `now`, or nullopt when it is held back.
  std::optional<std::string> admit(int kind, std::string line, Clock::time_point now = Clock::now());

 private:
  struct Kind {
    Clock::time_point last;
    unsigned held_back = 0;
  };
  Clock::duration interval_;
  std::mutex mutex_;
  std::map<int, Kind> kinds_;
};

}  // namespace velto
