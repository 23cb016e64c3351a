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
  Place place = take_place();
  auto guard = co_await place.acquire();
  co_return guard;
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
    if (state_->serving == ticket_) {
      next = state_->advance_locked();
    } else if (ticket_ > state_->serving) {
      state_->given_up.insert(ticket_);
    }
  }
  if (next) next->notify();
}

asio::awaitable<std::optional<OrderedLock::Guard>> OrderedLock::Place::acquire() {
  // Consume the place: from here on this frame owns the turn, and gives it up if it ends early.
  Place self(std::move(*this));
  std::shared_ptr<Wakeup> wakeup = self.park();
  if (wakeup) {
    const bool woke = co_await wakeup->wait();
    if (!woke) co_return std::nullopt;
  }
  std::optional<Guard> guard(Guard(std::exchange(self.state_, nullptr)));
  co_return guard;
}

std::shared_ptr<Wakeup> OrderedLock::Place::park() {
  std::lock_guard lock(state_->mutex);
  if (state_->serving == ticket_) return nullptr;
  auto wakeup = Wakeup::make();
  state_->waiting[ticket_] = wakeup;
  return wakeup;
}

}  // namespace velto
