#pragma once
// Clips whose fault has been reported on standard error, so that a line is printed once per clip
// until the fault goes away or changes, not once for every frame evaluated. Any thread.

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace velto::engine {

class ReportedClips {
 public:
  // Whether to print the line for `clip_id` now: true when it has `fault` (a text naming what is
  // wrong, such as the asset id it names) and was not reported with that same fault before; a clip
  // without a fault (none) is forgotten, so a later fault is reported again.
  bool should_report(const std::string& clip_id, const std::optional<std::string>& fault) {
    std::lock_guard lock(mutex_);
    if (!fault) {
      reported_.erase(clip_id);
      return false;
    }
    auto [at, inserted] = reported_.try_emplace(clip_id, *fault);
    if (inserted) return true;
    if (at->second == *fault) return false;
    at->second = *fault;
    return true;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> reported_;
};

}  // namespace velto::engine
