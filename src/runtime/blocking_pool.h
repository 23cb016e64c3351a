#pragma once
// The pool that runs blocking jobs (probing, hashing, thumbnails, decoding, compiling), first in
// first out, on `threads` threads in the ordinary case. A job that has been running for
// `slow_after` (a file on a stalled network mount, a decoder waiting out its time limit) stops
// counting against `threads`: when jobs are waiting and every thread is busy, a further thread
// starts for them, up to `max_threads` in all. So a handful of stuck files delays the other jobs
// by at most `slow_after`, never by the stuck jobs' own time, while quick CPU-bound jobs still run
// `threads` at a time. Threads above `threads` end after `idle_exit` without a job.
//
// Threads: post() from any thread, including a job. shutdown() and the destructor must not be
// called from a job.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace velto {

// A move-only job. Destroying one that never ran is how a dropped job is told apart (the
// blocking call's destructor completes its waiter).
class BlockingJob {
 public:
  template <class F>
  explicit BlockingJob(F job) : body_(std::make_unique<Body<F>>(std::move(job))) {}
  void operator()() { body_->run(); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void run() = 0;
  };
  template <class F>
  struct Body final : Base {
    explicit Body(F job) : fn(std::move(job)) {}
    void run() override { fn(); }
    F fn;
  };
  std::unique_ptr<Base> body_;
};

class BlockingPool {
 public:
  using Clock = std::chrono::steady_clock;

  struct Options {
    unsigned threads = 4;
    unsigned max_threads = 16;
    std::chrono::milliseconds slow_after{1000};
    std::chrono::milliseconds idle_exit{5000};
  };

  struct Stats {
    std::size_t threads = 0;       // alive now
    std::size_t running = 0;       // jobs running now
    std::size_t queued = 0;        // jobs waiting for a thread
    std::size_t peak_threads = 0;  // most threads alive at once since the start
  };

  explicit BlockingPool(Options options);
  ~BlockingPool();  // shutdown()
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Queues the job. After shutdown() began, the job is destroyed unrun.
  void post(BlockingJob job);

  // Drops the jobs that have not started, lets running ones finish (blocking_pool_stopping() tells
  // them to end early: runtime/job_stop.h), joins every thread.
  void shutdown();

  Stats stats() const;

 private:
  struct Thread {
    std::thread thread;
    std::optional<Clock::time_point> busy_since;  // the start of the job it runs
    bool ended = false;
  };

  void serve(Thread& self);
  void supervise();
  bool start_thread();  // mutex_ held; false when the system gives no thread
  void reap();          // mutex_ held

  const Options options_;
  mutable std::mutex mutex_;
  std::condition_variable job_ready_;   // idle threads wait here
  std::condition_variable supervisor_;  // the supervisor waits here
  std::deque<BlockingJob> queue_;
  std::list<Thread> threads_;  // stable addresses: each thread keeps a reference to its entry
  std::size_t alive_ = 0;
  std::size_t running_ = 0;
  std::size_t peak_ = 0;
  bool stopping_ = false;
  std::atomic<bool> stop_requested_{false};  // stopping_, readable by the running jobs
  std::thread supervisor_thread_;
};

}  // namespace velto
