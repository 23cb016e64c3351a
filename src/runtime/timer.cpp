/*
 * Waits on an asio steady timer in the calling coroutine, answering false when the task's
 * cancellation state shows an abort before or after the wait. Interval moves its deadline on by
 * one period only after a completed tick.
 */
#include "runtime/timer.h"

#include <system_error>

#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace velto {

asio::awaitable<bool> sleep_until(Clock::time_point deadline) {
  auto state = co_await asio::this_coro::cancellation_state;
  if (state.cancelled() != asio::cancellation_type::none) co_return false;
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  std::error_code ec;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  co_return !ec && state.cancelled() == asio::cancellation_type::none;
}

asio::awaitable<bool> sleep_for(Clock::duration duration) {
  co_return co_await sleep_until(Clock::now() + duration);
}

Interval::Interval(Clock::duration period) : Interval(period, Clock::now() + period) {}

Interval::Interval(Clock::duration period, Clock::time_point first)
    : period_(period), deadline_(first) {}

asio::awaitable<bool> Interval::tick() {
  const bool ok = co_await sleep_until(deadline_);
  // An aborted tick leaves the deadline as it was, so the next call waits for the same tick.
  if (ok) deadline_ += period_;
  co_return ok;
}

}  // namespace velto
