/*
 * Keeps, per kind, when a line last passed and how many were held back since, all under one mutex.
 */
#include "platform/line_throttle.h"

namespace velto {

std::optional<std::string> LineThrottle::admit(int kind, std::string line, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto [it, first] = kinds_.try_emplace(kind);
  Kind& k = it->second;
  // A kind's first line always passes. With a 1 s interval and lines at 0, 0.4, 0.8 and 1.2 s, the
  // middle two are held back and the last gets "(2 more like it held back)".
  if (!first && now - k.last < interval_) {
    ++k.held_back;
    return std::nullopt;
  }
  if (k.held_back > 0) line += " (" + std::to_string(k.held_back) + " more like it held back)";
  k.last = now;
  k.held_back = 0;
  return line;
}

}  // namespace velto
