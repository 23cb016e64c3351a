#pragma once
// An asynchronous lock served strictly in the order places in line were taken. A caller takes its
// place when the work arrives (on the thread that sees the arrivals in order), may then do slow
// preparation elsewhere, and waits for its turn; a later place is never served before an earlier
// one that is still in line. A place dropped without acquiring gives its turn up.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include <asio/awaitable.hpp>

#include "runtime/wakeup.h"

namespace velto {

class OrderedLock {
  struct State;

 public:
  // Holds the lock; releasing (destruction) serves the next place in line.
  class Guard {
   public:
    Guard(Guard&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard();

   private:
    friend class OrderedLock;
    explicit Guard(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  // A turn in line. Move-only; destroyed without acquire() it leaves the line.
  class Place {
   public:
    Place(Place&& other) noexcept
        : state_(std::exchange(other.state_, nullptr)), ticket_(other.ticket_) {}
    Place& operator=(Place&&) = delete;
    ~Place();

    // Inside a task: waits for this place's turn and holds the lock. Empty when the waiting task
    // was aborted; the place is then given up. Consumes the place.
    asio::awaitable<std::optional<Guard>> acquire();

    std::uint64_t ticket() const { return ticket_; }

   private:
    friend class OrderedLock;
    Place(std::shared_ptr<State> state, std::uint64_t ticket)
        : state_(std::move(state)), ticket_(ticket) {}
    std::shared_ptr<State> state_;
    std::uint64_t ticket_;
  };

  OrderedLock();

  // Any thread, never blocks: the next place in line.
  Place take_place();
  // Inside a task: a place taken now, then acquired.
  asio::awaitable<std::optional<Guard>> lock();

 private:
  struct State {
    std::mutex mutex;
    std::uint64_t next_ticket = 0;
    std::uint64_t serving = 0;  // the ticket whose turn it is
    std::set<std::uint64_t> given_up;
    std::map<std::uint64_t, std::shared_ptr<Wakeup>> waiting;

    // Called with `mutex` held when the serving ticket leaves; returns whom to wake.
    std::shared_ptr<Wakeup> advance_locked();
  };

  std::shared_ptr<State> state_;
};

// A value that only the holder of an OrderedLock may touch. T may be incomplete where the mutex
// is only passed around.
template <class T>
class OrderedMutex {
 public:
  class Guard {
   public:
    T& operator*() const { return *value_; }
    T* operator->() const { return value_.get(); }

   private:
    friend class OrderedMutex;
    Guard(OrderedLock::Guard guard, std::shared_ptr<T> value)
        : guard_(std::move(guard)), value_(std::move(value)) {}
    OrderedLock::Guard guard_;
    std::shared_ptr<T> value_;
  };

  class Place {
   public:
    asio::awaitable<std::optional<Guard>> acquire() {
      auto guard = co_await place_.acquire();
      if (!guard) co_return std::nullopt;
      co_return Guard(std::move(*guard), value_);
    }
    std::uint64_t ticket() const { return place_.ticket(); }

   private:
    friend class OrderedMutex;
    Place(OrderedLock::Place place, std::shared_ptr<T> value)
        : place_(std::move(place)), value_(std::move(value)) {}
    OrderedLock::Place place_;
    std::shared_ptr<T> value_;
  };

  explicit OrderedMutex(std::shared_ptr<T> value) : value_(std::move(value)) {}

  Place take_place() { return Place(lock_.take_place(), value_); }
  asio::awaitable<std::optional<Guard>> lock() { co_return co_await take_place().acquire(); }

 private:
  OrderedLock lock_;
  std::shared_ptr<T> value_;
};

}  // namespace velto
