#pragma once
// Sleeps and fixed-rate intervals for runtime tasks. Each wait is abortable: an abort during the
// wait ends it at once and the call answers false, so a task re-checks after every wait. (Once a
// task is aborted, its next co_await of any awaitable throws asio's operation_aborted instead,
// which ends a task that forgot to check.)

#include <chrono>

#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

namespace velto {

using Clock = std::chrono::steady_clock;

// Inside a task: waits `duration` (or until `deadline`; a past one completes at once). True when
// the time has passed, false when the task was aborted before or during the wait.
asio::awaitable<bool> sleep_for(Clock::duration duration);
asio::awaitable<bool> sleep_until(Clock::time_point deadline);

// Ticks at a fixed rate: each deadline is the previous one plus the period, never the moment the
// last wait ended. A tick that is already due completes at once, so a slow consumer catches up
// with back-to-back ticks and no tick is skipped.
class Interval {
 public:
  // The first tick is due at `first` (by default one period from now).
  explicit Interval(Clock::duration period);
  Interval(Clock::duration period, Clock::time_point first);

  // Inside a task: waits for the next tick. False when the task was aborted.
  asio::awaitable<bool> tick();

  Clock::time_point next_deadline() const { return deadline_; }
  Clock::duration period() const { return period_; }

 private:
  Clock::duration period_;
  Clock::time_point deadline_;
};

}  // namespace velto
