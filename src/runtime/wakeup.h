#pragma once
// One waiter's wake-up call: a task parks on wait() until another thread calls notify(). Every
// waiting primitive of the runtime (join handles, the ordered lock, blocking jobs) is built on it,
// so an abort reaches each of those waits the same way.

#include <functional>
#include <memory>
#include <mutex>

#include <asio/awaitable.hpp>

namespace velto {

class Wakeup : public std::enable_shared_from_this<Wakeup> {
 public:
  static std::shared_ptr<Wakeup> make() { return std::shared_ptr<Wakeup>(new Wakeup()); }

  // Any thread, any number of times; only the first call counts. A wait that has not started yet
  // completes at once when it does.
  void notify();

  // Inside a runtime task: true once notified, false when the task is aborted first (the abort
  // cancels the wait). One wait at a time.
  asio::awaitable<bool> wait();

 private:
  Wakeup() = default;
  void settle(bool notified);

  std::mutex mutex_;
  bool notified_ = false;
  std::function<void(bool)> pending_;  // the parked task's continuation, posted to its executor
};

}  // namespace velto
