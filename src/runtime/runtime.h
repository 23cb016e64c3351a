#pragma once
// The asynchronous runtime the engine runs on: worker threads driving C++20 coroutine tasks
// (abortable, with join handles), and a separate pool for blocking jobs (decoding, probing,
// compiling) so that no worker is held up by them. A slow blocking job (a stuck file waiting out
// its time limit) holds only its own thread: see blocking_pool.h.
//
// Threads: every member may be called from any thread, except shutdown() and the destructor,
// which must not be called from a worker or a blocking job.
//
// Toolchain hazard (GCC 12): a lambda with captures written as a temporary inside a co_await
// expression is destroyed twice (use after free). Name it first:
//     auto job = [path] { return probe(path); };
//     auto result = co_await runtime.run_blocking(std::move(job));
// never `co_await runtime.run_blocking([path] { ... })`.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "base/result.h"
#include "runtime/blocking_pool.h"
#include "runtime/task.h"
#include "runtime/wakeup.h"

namespace velto {

class Runtime {
 public:
  struct Options {
    unsigned workers = 4;
    // Blocking jobs are mostly CPU-bound (decoding, probing, hashing): one thread a core, at least 4.
    unsigned blocking_threads = std::max(4u, std::thread::hardware_concurrency());
    // A blocking job running this long no longer counts against blocking_threads: jobs waiting
    // behind it get a further thread, up to blocking_max_threads in all (0: four times
    // blocking_threads). Threads above blocking_threads end after blocking_idle_exit without a job.
    std::chrono::milliseconds slow_job_after{1000};
    unsigned blocking_max_threads = 0;
    std::chrono::milliseconds blocking_idle_exit{5000};
  };

  Runtime() : Runtime(Options{}) {}
  explicit Runtime(Options options);
  ~Runtime();  // shutdown()
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Starts `body` as a task on a strand of its own. The body object is kept alive until the task
  // ends, so a lambda's captures stay valid in the coroutine. An exception escaping the task ends
  // it with a line on standard error ("runtime: task failed: {}"); an abort ends it silently.
  // After shutdown() began, the task is not started and the handle reports it finished.
  TaskHandle spawn(std::function<asio::awaitable<void>()> body);

  // Queues `job` on the blocking pool at once; awaiting the result (inside a task) holds no worker.
  // The value, or an error whose message describes why the job did not complete: the text of an
  // exception that escaped it, "the job was dropped before it ran" (pool shut down), or
  // "the waiting task was aborted" (the job then still runs to its end; its result is dropped).
  // The last two are no failure of the job: stopped_waiting() tells them apart.
  template <class F>
  auto run_blocking(F job) -> asio::awaitable<Result<std::invoke_result_t<F&>>>;

  // Whether a run_blocking error says only that the wait was given up (the waiting task was
  // aborted, or the runtime shut down before the job ran), as opposed to the job failing. A task
  // seeing it is being stopped and should end quietly.
  static bool stopped_waiting(const Error& error);

  // Aborts every task, drops the blocking jobs that have not started, lets running ones finish,
  // then stops and joins all threads.
  // Pending answers of tasks that did not end by themselves are dropped with their frames.
  void shutdown();

  asio::io_context& context() { return io_; }

  BlockingPool::Stats blocking_stats() const { return blocking_.stats(); }

 private:
  void task_ended(const std::shared_ptr<detail::TaskControl>& control);

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  BlockingPool blocking_;
  std::vector<std::thread> workers_;

  std::mutex mutex_;
  std::condition_variable all_ended_;
  std::vector<std::weak_ptr<detail::TaskControl>> tasks_;
  std::size_t live_tasks_ = 0;
  bool shutting_down_ = false;
  bool stopped_ = false;
};

// ---------------------------------------------------------------------------------------------

namespace detail {

std::string describe_exception(const std::exception_ptr& error);

inline constexpr const char* kWaitAborted = "the waiting task was aborted";
inline constexpr const char* kJobDropped = "the job was dropped before it ran";

// Completes the blocking call's wait exactly once, also when the pool drops the job unrun.
template <class T>
class BlockingCall {
 public:
  BlockingCall(std::shared_ptr<std::optional<Result<T>>> out, std::shared_ptr<Wakeup> done)
      : out_(std::move(out)), done_(std::move(done)) {}
  BlockingCall(BlockingCall&&) noexcept = default;
  BlockingCall& operator=(BlockingCall&&) noexcept = default;
  BlockingCall(const BlockingCall&) = delete;
  BlockingCall& operator=(const BlockingCall&) = delete;
  ~BlockingCall() {
    if (done_) done_->notify();
  }

  template <class F>
  void run(F& job) {
    try {
      if constexpr (std::is_void_v<T>) {
        job();
        out_->emplace(Result<void>{});
      } else {
        out_->emplace(job());
      }
    } catch (...) {
      out_->emplace(fail(describe_exception(std::current_exception())));
    }
    std::exchange(done_, nullptr)->notify();
  }

 private:
  std::shared_ptr<std::optional<Result<T>>> out_;
  std::shared_ptr<Wakeup> done_;
};

}  // namespace detail

namespace detail {

template <class T>
asio::awaitable<Result<T>> await_blocking(std::shared_ptr<std::optional<Result<T>>> out,
                                          std::shared_ptr<Wakeup> done) {
  const bool completed = co_await done->wait();
  if (!completed) co_return fail(kWaitAborted);
  if (!out->has_value()) co_return fail(kJobDropped);
  co_return std::move(**out);
}

}  // namespace detail

// Not a coroutine itself: the job is queued at the call, and only shared handles cross into the
// awaiting frame.
template <class F>
auto Runtime::run_blocking(F job) -> asio::awaitable<Result<std::invoke_result_t<F&>>> {
  using T = std::invoke_result_t<F&>;
  auto out = std::make_shared<std::optional<Result<T>>>();
  auto done = Wakeup::make();
  blocking_.post(BlockingJob([job = std::move(job), call = detail::BlockingCall<T>(out, done)]() mutable {
    call.run(job);
  }));
  return detail::await_blocking<T>(out, done);
}

}  // namespace velto
