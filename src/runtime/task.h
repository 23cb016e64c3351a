#pragma once
// A task running on the runtime's workers, and the handle that aborts or joins it.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>

#include "runtime/wakeup.h"

namespace velto {

namespace detail {

// Shared by the task's completion and its handles. Every task runs on a strand of its own, so the
// abort (posted to that strand) never races the task's own use of its cancellation slot.
struct TaskControl {
  explicit TaskControl(asio::strand<asio::io_context::executor_type> s) : strand(std::move(s)) {}

  asio::strand<asio::io_context::executor_type> strand;
  asio::cancellation_signal signal;  // used on `strand` only
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};
  std::mutex mutex;
  std::vector<std::shared_ptr<Wakeup>> joiners;

  void request_abort(const std::shared_ptr<TaskControl>& self);
  void finish();
};

}  // namespace detail

// Copyable handle of a spawned task. Dropping it leaves the task running (detached).
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<detail::TaskControl> control) : control_(std::move(control)) {}

  // Any thread. Sets the task's stop flag and cancels its pending wait; the task ends at that wait
  // (an awaited operation completes as aborted, a further co_await throws operation_aborted).
  // Aborting a finished task does nothing.
  void abort() const;
  // True once abort() was called.
  bool abort_requested() const;
  bool is_finished() const;
  // Inside a task: completes with true when the task has ended (at once if it has), false when the
  // waiting task is itself aborted first.
  asio::awaitable<bool> join() const;

  explicit operator bool() const noexcept { return control_ != nullptr; }

 private:
  std::shared_ptr<detail::TaskControl> control_;
};

}  // namespace velto
