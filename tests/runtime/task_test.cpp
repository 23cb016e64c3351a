/*
 * Tests tasks spawned on a Runtime: join, abort during a sleep, abort while busy, abort after
 * finishing, and an exception that ends one task. It also tests sleep_for, Interval deadlines and
 * shutdown. The test thread waits through run_on, which spawns a coroutine that awaits join and
 * hands the result back through a promise. An abort shows up as a false result from sleep_for or
 * tick.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "runtime/runtime.h"
#include "runtime/timer.h"
#include "task_sync.h"

namespace velto {
namespace {

using namespace std::chrono_literals;
using testing::run_on;

TEST(Task, RunsAndJoins) {
  Runtime runtime;
  std::atomic<int> value{0};
  auto handle = runtime.spawn([&]() -> asio::awaitable<void> {
    value = 7;
    co_return;
  });
  // The handle is captured by copy; join gives true once the task has ended, so is_finished must
  // already hold.
  const bool joined = run_on<bool>(runtime, [handle]() { return handle.join(); });
  EXPECT_TRUE(joined);
  EXPECT_TRUE(handle.is_finished());
  EXPECT_EQ(value.load(), 7);
}

TEST(Task, AbortEndsAPendingSleepAndJoinCompletes) {
  Runtime runtime;
  std::promise<void> waiting;
  std::atomic<int> sleep_result{-1};
  auto handle = runtime.spawn([&]() -> asio::awaitable<void> {
    waiting.set_value();
    sleep_result = (co_await sleep_for(1h)) ? 1 : 0;
  });
  waiting.get_future().wait();
  // The abort comes from the test thread while the task is suspended in an hour-long sleep, so
  // join can finish promptly only if the sleep is cut short.
  handle.abort();
  EXPECT_TRUE(handle.abort_requested());
  EXPECT_TRUE(run_on<bool>(runtime, [handle]() { return handle.join(); }));
  // Either the sleep saw the abort (false) or the abort arrived before the sleep began, and the
  // task ended at that co_await without a result.
  EXPECT_NE(sleep_result.load(), 1);
}

TEST(Task, AbortWhileRunningStopsTheNextWait) {
  Runtime runtime;
  std::promise<void> running;
  std::promise<void> release;
  auto released = release.get_future();
  std::atomic<bool> passed_second_wait{false};
  auto handle = runtime.spawn([&]() -> asio::awaitable<void> {
    running.set_value();
    // This blocks the worker thread itself rather than a co_await, so no wait is pending when the
    // abort arrives; the abort must still be seen at the next sleep_for.
    released.wait();  // busy with work, no wait pending while the abort arrives
    if (co_await sleep_for(1h)) passed_second_wait = true;
  });
  running.get_future().wait();
  handle.abort();
  release.set_value();
  EXPECT_TRUE(run_on<bool>(runtime, [handle]() { return handle.join(); }));
  EXPECT_FALSE(passed_second_wait.load());
}

TEST(Task, AbortOfAFinishedTaskIsHarmless) {
  Runtime runtime;
  auto handle = runtime.spawn([]() -> asio::awaitable<void> { co_return; });
  EXPECT_TRUE(run_on<bool>(runtime, [handle]() { return handle.join(); }));
  handle.abort();
  EXPECT_TRUE(handle.is_finished());
}

TEST(Task, ExceptionEndsOnlyThatTask) {
  Runtime runtime;
  auto failing = runtime.spawn([]() -> asio::awaitable<void> {
    // The co_return after the throw is what makes this lambda a coroutine.
    throw std::runtime_error("boom");
    co_return;
  });
  // join still reports true for a task ended by an exception, and the runtime keeps serving: the
  // next run_on returns 3.
  EXPECT_TRUE(run_on<bool>(runtime, [failing]() { return failing.join(); }));
  EXPECT_EQ(run_on<int>(runtime, []() -> asio::awaitable<int> { co_return 3; }), 3);
}

TEST(Timer, SleepWaitsAtLeastItsDuration) {
  Runtime runtime;
  const auto start = Clock::now();
  // sleep_for is itself an awaitable of bool, so run_on takes it directly.
  EXPECT_TRUE(run_on<bool>(runtime, []() { return sleep_for(20ms); }));
  EXPECT_GE(Clock::now() - start, 20ms);
}

TEST(Timer, IntervalDeadlinesAdvanceFromThePreviousDeadline) {
  Runtime runtime;
  // Three periods overdue: the ticks are due at once and none is skipped.
  const auto first = Clock::now() - 30ms;
  const auto result = run_on<std::string>(runtime, [first]() -> asio::awaitable<std::string> {
    // Period 10 ms, with the first deadline 30 ms ago: the ticks due at first, first+10 and
    // first+20 all fire at once, leaving next_deadline at first+30. A deadline taken from the
    // current time would give "drifted".
    Interval interval(10ms, first);
    for (int i = 0; i < 3; ++i) {
      if (!co_await interval.tick()) co_return "aborted";
    }
    co_return interval.next_deadline() == first + 30ms ? "ok" : "drifted";
  });
  EXPECT_EQ(result, "ok");
}

TEST(Runtime, ShutdownAbortsSleepingTasksAndJoinsThreads) {
  Runtime runtime;
  std::promise<void> started;
  auto handle = runtime.spawn([&]() -> asio::awaitable<void> {
    started.set_value();
    co_await sleep_for(1h);
  });
  started.get_future().wait();
  // shutdown returns only after the sleeping task has ended, as the next check shows.
  runtime.shutdown();
  EXPECT_TRUE(handle.is_finished());
  // Spawning after shutdown starts nothing.
  auto late = runtime.spawn([]() -> asio::awaitable<void> { co_return; });
  EXPECT_TRUE(late.is_finished());
}

}  // namespace
}  // namespace velto
