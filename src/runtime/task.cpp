/*
 * Aborts and joins tasks through their shared TaskControl: request_abort sets the stop flag once
 * and emits terminal cancellation on the task's strand, and finish marks the task ended and wakes
 * every joiner queued under the control's mutex.
 */
#include "runtime/task.h"

#include <utility>

#include <asio/post.hpp>

namespace velto::detail {

void TaskControl::request_abort(const std::shared_ptr<TaskControl>& self) {
  if (stop.exchange(true)) return;
  asio::post(strand, [self] { self->signal.emit(asio::cancellation_type::terminal); });
}

void TaskControl::finish() {
  std::vector<std::shared_ptr<Wakeup>> waiting;
  {
    std::lock_guard lock(mutex);
    finished.store(true);
    waiting.swap(joiners);
  }
  for (auto& w : waiting) w->notify();
}

}  // namespace velto::detail

namespace velto {

void TaskHandle::abort() const {
  if (control_) control_->request_abort(control_);
}

bool TaskHandle::abort_requested() const { return control_ && control_->stop.load(); }

bool TaskHandle::is_finished() const { return !control_ || control_->finished.load(); }

asio::awaitable<bool> TaskHandle::join() const {
  if (!control_) co_return true;
  auto wakeup = Wakeup::make();
  {
    std::lock_guard lock(control_->mutex);
    // Checked under the mutex that finish() swaps joiners under, so a joiner is either seen
    // finished or later notified, never missed.
    if (control_->finished.load()) co_return true;
    control_->joiners.push_back(wakeup);
  }
  co_return co_await wakeup->wait();
}

}  // namespace velto
