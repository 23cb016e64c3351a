#include "runtime/wakeup.h"

#include <utility>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace velto {

void Wakeup::notify() { settle(true); }

void Wakeup::settle(bool notified) {
  std::function<void(bool)> pending;
  {
    std::lock_guard lock(mutex_);
    if (notified) notified_ = true;
    pending = std::exchange(pending_, nullptr);
  }
  if (pending) pending(notified);
}

asio::awaitable<bool> Wakeup::wait() {
  // An abort that arrived while the task was running has no pending wait to cancel; honour it here.
  auto state = co_await asio::this_coro::cancellation_state;
  if (state.cancelled() != asio::cancellation_type::none) co_return false;

  auto self = shared_from_this();
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(bool)>(
      [self](auto handler) {
        auto executor = asio::get_associated_executor(handler);
        auto slot = asio::get_associated_cancellation_slot(handler);
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        auto resume = [executor, shared](bool notified) {
          asio::post(executor, [shared, notified]() mutable { std::move(*shared)(notified); });
        };
        std::unique_lock lock(self->mutex_);
        if (self->notified_) {
          lock.unlock();
          resume(true);
          return;
        }
        self->pending_ = std::move(resume);
        lock.unlock();
        // The slot is emitted on the task's own strand, which is running this initiation now.
        if (slot.is_connected()) {
          slot.assign([self](asio::cancellation_type) { self->settle(false); });
        }
      },
      asio::use_awaitable);
}

}  // namespace velto
