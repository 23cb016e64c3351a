#pragma once
// The readiness flag of the backend start-up. Registered cleared before any command can arrive;
// the backend start-up task sets it once, as its last step, or records why it failed so that a
// waiting page is told instead of waiting forever. It never goes back.
//
// Threads: any thread; lock-free.

#include <atomic>
#include <string>

namespace velto {

class BackendReady {
 public:
  enum class Status { pending, ready, failed };

  // The first of set_ready / set_failed wins; later calls change nothing.
  void set_ready();
  // `step_and_error` names the start-up step that failed and its error, e.g. "adapter: none found".
  void set_failed(std::string step_and_error);

  Status status() const { return status_.load(std::memory_order_acquire); }
  // "backend start-up failed: {step_and_error}"; meaningful once status() is failed.
  const std::string& failure() const { return failure_; }

 private:
  std::atomic<bool> settled_{false};
  std::atomic<Status> status_{Status::pending};
  std::string failure_;  // written once, before status_ is published
};

}  // namespace velto
