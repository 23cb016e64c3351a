#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/runtime.h"
#include "eventually.h"
#include "task_sync.h"

namespace velto {
namespace {

using testing::eventually;
using testing::kPatience;
using testing::run_on;
using namespace std::chrono_literals;

std::string describe(const Result<std::string>& r) { return r.ok() ? *r : "err: " + r.error(); }

// A gate the stuck jobs wait on, like files on a mount that stopped answering.
struct Gate {
  std::promise<void> open_promise;
  std::shared_future<void> opened = open_promise.get_future().share();
  void open() { open_promise.set_value(); }
};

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
    auto job = [released] {
      released.wait();
      return 5;
    };
    auto r = co_await runtime.run_blocking(std::move(job));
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
    auto job = [&, released] {
      job_started.set_value();
      released.wait();
      job_finished.set_value(true);
      return 1;
    };
    auto r = co_await runtime.run_blocking(std::move(job));
    waiter_saw.set_value(r.ok() ? "value" : r.error());
  });
  job_started.get_future().wait();
  handle.abort();
  EXPECT_EQ(waiter_saw.get_future().get(), "the waiting task was aborted");
  release.set_value();
  EXPECT_TRUE(job_finished.get_future().get());
}

// The errors of a wait given up because the task or the runtime is stopping are told apart from
// a job's own failure, so that a task being stopped can end without reporting anything.
TEST(BlockingPool, StoppedWaitingTellsAStopFromAFailure) {
  EXPECT_TRUE(Runtime::stopped_waiting(fail("the waiting task was aborted")));
  EXPECT_TRUE(Runtime::stopped_waiting(fail("the job was dropped before it ran")));
  EXPECT_FALSE(Runtime::stopped_waiting(fail("decoder exploded")));
  EXPECT_FALSE(Runtime::stopped_waiting(fail("")));

  // Shutdown while a task waits for a job queued behind a busy thread: whichever of the two the
  // task sees, it is a stop.
  Runtime runtime(Runtime::Options{.workers = 2, .blocking_threads = 1, .slow_job_after = 3600s});
  Gate gate;
  std::promise<void> busy;
  runtime.spawn([&, opened = gate.opened]() -> asio::awaitable<void> {
    auto job = [&, opened] {
      busy.set_value();
      opened.wait();
    };
    (void)co_await runtime.run_blocking(std::move(job));
  });
  busy.get_future().wait();
  std::promise<std::string> waiter_saw;
  auto waiting = runtime.spawn([&]() -> asio::awaitable<void> {
    auto job = [] { return 1; };
    auto r = co_await runtime.run_blocking(std::move(job));
    waiter_saw.set_value(r.ok() ? "value" : r.error());
  });
  ASSERT_TRUE(eventually([&] { return runtime.blocking_stats().queued == 1; }));
  std::thread opener([&] {
    eventually([&] { return waiting.is_finished(); });
    gate.open();
  });
  runtime.shutdown();
  opener.join();
  auto saw = waiter_saw.get_future();
  ASSERT_EQ(saw.wait_for(0s), std::future_status::ready);
  EXPECT_TRUE(Runtime::stopped_waiting(fail(saw.get())));
}

// More stuck jobs than the pool's ordinary thread count: a quick job queued behind them still
// answers while they are stuck, instead of after them.
TEST(BlockingPool, StuckJobsDoNotHoldUpQuickOnes) {
  Runtime runtime(Runtime::Options{.workers = 2, .blocking_threads = 2, .slow_job_after = 20ms, .blocking_max_threads = 8});
  Gate gate;
  std::atomic<int> stuck_finished = 0;
  std::vector<std::promise<std::string>> stuck(4);
  for (auto& outcome : stuck) {
    runtime.spawn([&, opened = gate.opened]() -> asio::awaitable<void> {
      auto job = [&, opened] {
        opened.wait();
        ++stuck_finished;
        return std::string("stuck");
      };
      outcome.set_value(describe(co_await runtime.run_blocking(std::move(job))));
    });
  }
  // All four are in the pool before the quick one comes.
  ASSERT_TRUE(eventually([&] {
    const auto stats = runtime.blocking_stats();
    return stats.running + stats.queued == 4;
  }));
  std::promise<std::string> quick;
  runtime.spawn([&]() -> asio::awaitable<void> {
    auto job = [&] { return std::string(stuck_finished == 0 ? "before the stuck ones" : "after a stuck one"); };
    quick.set_value(describe(co_await runtime.run_blocking(std::move(job))));
  });
  auto answered = quick.get_future();
  ASSERT_EQ(answered.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(answered.get(), "before the stuck ones");
  EXPECT_EQ(stuck_finished, 0);

  gate.open();
  for (auto& outcome : stuck) EXPECT_EQ(outcome.get_future().get(), "stuck");
  EXPECT_LE(runtime.blocking_stats().peak_threads, 8U);
}

// The hard maximum holds however many jobs are stuck; the jobs beyond it wait their turn, and
// the threads above the ordinary count end once idle.
TEST(BlockingPool, ThreadsStayWithinTheMaximumAndShrinkBack) {
  BlockingPool pool({.threads = 2, .max_threads = 4, .slow_after = 10ms, .idle_exit = 50ms});
  Gate gate;
  std::atomic<int> finished = 0;
  for (int i = 0; i < 10; ++i) {
    pool.post(BlockingJob([&, opened = gate.opened] {
      opened.wait();
      ++finished;
    }));
  }
  ASSERT_TRUE(eventually([&] { return pool.stats().running == 4; }));
  std::this_thread::sleep_for(100ms);  // ten times the threshold: still no fifth thread
  EXPECT_EQ(pool.stats().threads, 4U);
  EXPECT_EQ(pool.stats().queued, 6U);

  gate.open();
  ASSERT_TRUE(eventually([&] { return finished == 10; }));
  ASSERT_TRUE(eventually([&] { return pool.stats().threads == 2; }));
  EXPECT_EQ(pool.stats().peak_threads, 4U);
}

// Quick jobs keep to the ordinary thread count: none of them is slow enough to add a thread.
TEST(BlockingPool, QuickJobsUseTheOrdinaryThreadsOnly) {
  BlockingPool pool({.threads = 2, .max_threads = 16, .slow_after = 30s, .idle_exit = 30s});
  std::atomic<int> finished = 0;
  for (int i = 0; i < 200; ++i) pool.post(BlockingJob([&] { ++finished; }));
  ASSERT_TRUE(eventually([&] { return finished == 200; }));
  EXPECT_EQ(pool.stats().peak_threads, 2U);
}

// Shutdown drops the jobs that have not started (their captures are destroyed unrun), waits for
// the running ones, and joins every thread; a job posted afterwards is dropped at once.
TEST(BlockingPool, ShutdownDropsQueuedJobsAndJoinsRunningOnes) {
  // Destroyed with the job that holds it; `ran` tells whether that job ran first.
  struct Witness {
    std::shared_ptr<std::promise<bool>> dropped = std::make_shared<std::promise<bool>>();
    std::shared_ptr<bool> ran = std::make_shared<bool>(false);
    struct Signal {
      Signal(std::shared_ptr<std::promise<bool>> d, std::shared_ptr<bool> r) : dropped(std::move(d)), ran(std::move(r)) {}
      Signal(const Signal&) = delete;
      Signal& operator=(const Signal&) = delete;
      ~Signal() { dropped->set_value(!*ran); }
      std::shared_ptr<std::promise<bool>> dropped;
      std::shared_ptr<bool> ran;
    };
    BlockingJob job() {
      return BlockingJob([signal = std::make_shared<Signal>(dropped, ran)] { *signal->ran = true; });
    }
  };

  BlockingPool pool({.threads = 1, .max_threads = 1, .slow_after = 10ms, .idle_exit = 1s});
  Gate gate;
  std::promise<void> started;
  std::atomic<bool> stuck_finished = false;
  pool.post(BlockingJob([&, opened = gate.opened] {
    started.set_value();
    opened.wait();
    stuck_finished = true;
  }));
  Witness queued;
  pool.post(queued.job());
  started.get_future().wait();

  auto shutting_down = std::async(std::launch::async, [&] { pool.shutdown(); });
  auto dropped = queued.dropped->get_future();
  ASSERT_EQ(dropped.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(dropped.get());
  EXPECT_EQ(shutting_down.wait_for(50ms), std::future_status::timeout);  // the stuck job still runs
  gate.open();
  ASSERT_EQ(shutting_down.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(stuck_finished);
  EXPECT_EQ(pool.stats().threads, 0U);

  Witness late;
  pool.post(late.job());
  EXPECT_TRUE(late.dropped->get_future().get());
}

}  // namespace
}  // namespace velto
