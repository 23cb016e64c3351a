/*
 * Serves turns in ticket order: take_place draws the next ticket, acquire returns a Guard at once
 * when that ticket is served or parks a Wakeup in `waiting`, and a released Guard or a dropped
 * place calls advance_locked to move `serving` on. Tickets abandoned before their turn go into
 * `given_up` and are skipped. Wakeups are notified after the mutex is released.
 */
#include "runtime/ordered_lock.h"

namespace velto {

OrderedLock::OrderedLock() : state_(std::make_shared<State>()) {}

std::shared_ptr<Wakeup> OrderedLock::State::advance_locked() {
  ++serving;
  while (given_up.erase(serving) > 0) ++serving;
  auto found = waiting.find(serving);
  if (found == waiting.end()) return nullptr;
  auto next = std::move(found->second);
  waiting.erase(found);
  return next;
}

OrderedLock::Place OrderedLock::take_place() {
  std::lock_guard lock(state_->mutex);
  return Place(state_, state_->next_ticket++);
}

asio::awaitable<std::optional<OrderedLock::Guard>> OrderedLock::lock() {
  co_return co_await take_place().acquire();
}

OrderedLock::Guard::~Guard() {
  if (!state_) return;
  std::shared_ptr<Wakeup> next;
  {
    std::lock_guard lock(state_->mutex);
    next = state_->advance_locked();
  }
  if (next) next->notify();
}

OrderedLock::Place::~Place() {
  if (!state_) return;
  std::shared_ptr<Wakeup> next;
  {
    std::lock_guard lock(state_->mutex);
    state_->waiting.erase(ticket_);
    // A place dropped on its own turn must pass it on, or the line stalls.
    if (state_->serving == ticket_) {
      next = state_->advance_locked();
    } else if (ticket_ > state_->serving) {
      state_->given_up.insert(ticket_);
    }
  }
  if (next) next->notify();
}

asio::awaitable<std::optional<OrderedLock::Guard>> OrderedLock::Place::acquire() {
  // Consume the place: from here on this frame owns the turn.
  Place self(std::move(*this));
  std::shared_ptr<Wakeup> wakeup;
  {
    std::lock_guard lock(self.state_->mutex);
    if (self.state_->serving == self.ticket_) {
      co_return Guard(std::exchange(self.state_, nullptr));
    }
    wakeup = Wakeup::make();
    self.state_->waiting[self.ticket_] = wakeup;
  }
  if (!co_await wakeup->wait()) co_return std::nullopt;  // `self` gives the place up
  co_return Guard(std::exchange(self.state_, nullptr));
}

}  // namespace velto
