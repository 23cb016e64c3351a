/*
 * Tests OrderedLock and OrderedMutex on a Runtime. A place taken with take_place fixes a turn, and
 * acquire on it is served in the order the places were taken, not the order the tasks ask.
 * serve_in_reverse_arrival takes every place up front, drops some, then spawns the waiters last to
 * first and records which index got the guard. Other tests check that an aborted waiter gives up
 * its turn and that OrderedMutex's guard reaches the shared value.
 */
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/ordered_lock.h"
#include "runtime/runtime.h"
#include "runtime/timer.h"
#include "task_sync.h"

namespace velto {
namespace {

using namespace std::chrono_literals;

// The indices in the order their tasks held the lock, behind a std::mutex because spawned tasks
// run on the runtime's threads rather than the test thread.
struct Served {
  std::mutex mutex;
  std::vector<int> order;
  void add(int v) {
    std::lock_guard lock(mutex);
    order.push_back(v);
  }
};

// Takes places 0..n-1 in order, then starts the waiters in reverse so that later places ask first.
std::vector<int> serve_in_reverse_arrival(int n, const std::vector<int>& dropped) {
  Runtime runtime;
  OrderedLock lock;
  Served served;
  std::vector<std::optional<OrderedLock::Place>> places;
  for (int i = 0; i < n; ++i) places.emplace_back(lock.take_place());
  // Destroying a place before anyone asks must give its turn up: for n = 6 and dropped {0, 2, 3},
  // only 1, 4 and 5 are served.
  for (int i : dropped) places[static_cast<std::size_t>(i)].reset();
  std::vector<TaskHandle> tasks;
  for (int i = n - 1; i >= 0; --i) {
    auto& slot = places[static_cast<std::size_t>(i)];
    if (!slot) continue;
    // Moved into a shared_ptr so the coroutine can capture the place by copy; the emptied slot is
    // then reset.
    auto place = std::make_shared<OrderedLock::Place>(std::move(*slot));
    slot.reset();
    tasks.push_back(runtime.spawn([&served, place, i]() -> asio::awaitable<void> {
      auto guard = co_await place->acquire();
      // An empty guard means this place was not served, so nothing is recorded.
      if (!guard) co_return;
      served.add(i);
      co_await sleep_for(1ms);  // hold it across a suspension
    }));
  }
  // Joins every task before reading the order, so no late add can race the returned copy.
  for (auto& t : tasks) testing::run_on<bool>(runtime, [t]() { return t.join(); });
  return served.order;
}

TEST(OrderedLock, ServesPlacesInTheOrderTaken) {
  // The tasks ask in the order 5, 4, …, 0, yet they are served 0 to 5.
  EXPECT_EQ(serve_in_reverse_arrival(6, {}), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(OrderedLock, DroppedPlacesGiveTheirTurnUp) {
  EXPECT_EQ(serve_in_reverse_arrival(6, {0, 2, 3}), (std::vector<int>{1, 4, 5}));
  EXPECT_EQ(serve_in_reverse_arrival(3, {2}), (std::vector<int>{0, 1}));
}

TEST(OrderedLock, AbortedWaiterLeavesTheLine) {
  Runtime runtime;
  OrderedLock lock;
  // Taken directly with lock(), then held in a shared optional so that reset() later releases it
  // from the test thread.
  auto first = std::make_shared<std::optional<OrderedLock::Guard>>(
      testing::run_on<std::optional<OrderedLock::Guard>>(runtime, [&]() { return lock.lock(); }));
  ASSERT_TRUE(first->has_value());

  std::promise<void> second_waiting;
  auto second_place = std::make_shared<OrderedLock::Place>(lock.take_place());
  auto third_place = std::make_shared<OrderedLock::Place>(lock.take_place());
  auto second = runtime.spawn([&, second_place]() -> asio::awaitable<void> {
    second_waiting.set_value();
    co_await second_place->acquire();
  });
  std::promise<bool> third_served;
  runtime.spawn([&, third_place]() -> asio::awaitable<void> {
    auto guard = co_await third_place->acquire();
    third_served.set_value(guard.has_value());
  });
  second_waiting.get_future().wait();
  second.abort();
  // Waits for the aborted task to end before the release, so the lock must skip an abandoned place
  // rather than a live one.
  testing::run_on<bool>(runtime, [second]() { return second.join(); });
  first->reset();  // release: the aborted second place is skipped
  EXPECT_TRUE(third_served.get_future().get());
}

struct Counter {
  int value = 0;
};

TEST(OrderedMutex, GuardGivesAccessToTheValue) {
  Runtime runtime;
  OrderedMutex<Counter> mutex(std::make_shared<Counter>());
  const int seen = testing::run_on<int>(runtime, [&]() -> asio::awaitable<int> {
    for (int i = 0; i < 3; ++i) {
      auto guard = co_await mutex.lock();
      (*guard)->value += 1;
    }
    auto guard = co_await mutex.lock();
    co_return (*guard)->value;
  });
  EXPECT_EQ(seen, 3);
}

}  // namespace
}  // namespace velto
