#include "runtime/runtime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/error.hpp>

namespace velto {

namespace detail {

std::string describe_exception(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

namespace {

bool is_abort(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::system_error& e) {
    return e.code() == asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

}  // namespace
}  // namespace detail

Runtime::Runtime(Options options)
    : work_(asio::make_work_guard(io_)),
      blocking_(BlockingPool::Options{
          .threads = std::max(1u, options.blocking_threads),
          .max_threads = options.blocking_max_threads != 0 ? options.blocking_max_threads
                                                           : 4 * std::max(1u, options.blocking_threads),
          .slow_after = options.slow_job_after,
          .idle_exit = options.blocking_idle_exit}) {
  const unsigned count = std::max(1u, options.workers);
  workers_.reserve(count);
  for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() { shutdown(); }

bool Runtime::stopped_waiting(const Error& error) {
  return error.message == detail::kWaitAborted || error.message == detail::kJobDropped;
}

TaskHandle Runtime::spawn(std::function<asio::awaitable<void>()> body) {
  auto control = std::make_shared<detail::TaskControl>(asio::make_strand(io_));
  {
    std::lock_guard lock(mutex_);
    if (shutting_down_) {
      control->finish();
      return TaskHandle(control);
    }
    std::erase_if(tasks_, [](const auto& weak) { return weak.expired(); });
    tasks_.push_back(control);
    ++live_tasks_;
  }
  asio::co_spawn(control->strand, std::move(body),
                 asio::bind_cancellation_slot(
                     control->signal.slot(), [this, control](std::exception_ptr error) {
                       if (error && !detail::is_abort(error)) {
                         std::fprintf(stderr, "runtime: task failed: %s\n",
                                      detail::describe_exception(error).c_str());
                       }
                       task_ended(control);
                     }));
  return TaskHandle(control);
}

void Runtime::task_ended(const std::shared_ptr<detail::TaskControl>& control) {
  control->finish();
  std::lock_guard lock(mutex_);
  --live_tasks_;
  if (live_tasks_ == 0) all_ended_.notify_all();
}

void Runtime::shutdown() {
  std::vector<std::shared_ptr<detail::TaskControl>> running;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    shutting_down_ = true;
    for (auto& weak : tasks_) {
      if (auto control = weak.lock()) running.push_back(std::move(control));
    }
    tasks_.clear();
  }
  for (auto& control : running) control->request_abort(control);

  // Jobs already running finish; their waiting tasks were aborted and drop the results. Jobs not
  // started are dropped: their waiters see "the job was dropped before it ran".
  blocking_.shutdown();

  {
    // Aborted tasks end at their next wait. One that never waits again is not waited for long:
    // its frame is dropped with the context below.
    std::unique_lock lock(mutex_);
    all_ended_.wait_for(lock, std::chrono::seconds(2), [this] { return live_tasks_ == 0; });
    stopped_ = true;
  }
  work_.reset();
  io_.stop();
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  workers_.clear();
  // Tasks that never reached their end are over now: their handles report it, joins complete and
  // later aborts do nothing.
  for (auto& control : running) {
    if (!control->finished.load()) control->finish();
  }
}

}  // namespace velto
