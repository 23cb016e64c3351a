#include <future>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "runtime/runtime.h"
#include "task_sync.h"

namespace velto {
namespace {

using testing::run_on;

std::string describe(const Result<int>& r) { return r.ok() ? std::to_string(*r) : "err: " + r.error(); }

TEST(BlockingPool, JobOutcomes) {
  Runtime runtime;
  EXPECT_EQ(run_on<std::string>(runtime, [&]() -> asio::awaitable<std::string> {
              co_return describe(co_await runtime.run_blocking([] { return 42; }));
            }),
            "42");
  EXPECT_EQ(run_on<std::string>(runtime, [&]() -> asio::awaitable<std::string> {
              co_return describe(co_await runtime.run_blocking([]() -> int {
                throw std::runtime_error("decoder exploded");
              }));
            }),
            "err: decoder exploded");
  EXPECT_EQ(run_on<std::string>(runtime, [&]() -> asio::awaitable<std::string> {
              auto r = co_await runtime.run_blocking([] {});
              co_return r.ok() ? "ok" : r.error();
            }),
            "ok");
}

TEST(BlockingPool, BlockingJobsDoNotHoldTheWorkers) {
  // One worker: a blocking job waits for a second task, which must still get to run.
  Runtime runtime(Runtime::Options{.workers = 1, .blocking_threads = 1});
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<int> outcome;
  runtime.spawn([&]() -> asio::awaitable<void> {
    auto r = co_await runtime.run_blocking([released] {
      released.wait();
      return 5;
    });
    outcome.set_value(r.ok() ? *r : -1);
  });
  runtime.spawn([&]() -> asio::awaitable<void> {
    release.set_value();
    co_return;
  });
  EXPECT_EQ(outcome.get_future().get(), 5);
}

TEST(BlockingPool, AbortedWaiterGetsTheFailureAndTheJobStillRuns) {
  Runtime runtime;
  std::promise<void> job_started;
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<bool> job_finished;
  std::promise<std::string> waiter_saw;
  auto handle = runtime.spawn([&]() -> asio::awaitable<void> {
    auto r = co_await runtime.run_blocking([&, released] {
      job_started.set_value();
      released.wait();
      job_finished.set_value(true);
      return 1;
    });
    waiter_saw.set_value(r.ok() ? "value" : r.error());
  });
  job_started.get_future().wait();
  handle.abort();
  EXPECT_EQ(waiter_saw.get_future().get(), "the waiting task was aborted");
  release.set_value();
  EXPECT_TRUE(job_finished.get_future().get());
}

}  // namespace
}  // namespace velto
