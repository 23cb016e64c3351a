#include "runtime/blocking_pool.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <system_error>

#include "runtime/job_stop.h"

namespace velto {

BlockingPool::BlockingPool(Options options) : options_([&] {
  options.threads = std::max(1u, options.threads);
  options.max_threads = std::max(options.threads, options.max_threads);
  return options;
}()) {
  bool started = true;
  {
    std::lock_guard lock(mutex_);
    for (unsigned i = 0; i < options_.threads && started; ++i) started = start_thread();
  }
  try {
    if (!started) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                              "the blocking pool could not start its threads");
    }
    supervisor_thread_ = std::thread([this] { supervise(); });
  } catch (...) {
    shutdown();  // the threads already started are joined before the error leaves
    throw;
  }
}

BlockingPool::~BlockingPool() { shutdown(); }

void BlockingPool::post(BlockingJob job) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      queue_.push_back(std::move(job));
      job_ready_.notify_one();
      // More jobs than free threads: the supervisor decides whether one more thread is due.
      if (queue_.size() > alive_ - running_) supervisor_.notify_one();
      return;
    }
  }
  // Shut down: `job` is destroyed unrun here, outside the lock.
}

void BlockingPool::shutdown() {
  std::deque<BlockingJob> dropped;
  std::list<Thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    stop_requested_.store(true, std::memory_order_release);
    dropped.swap(queue_);
  }
  job_ready_.notify_all();
  supervisor_.notify_all();
  dropped.clear();
  if (supervisor_thread_.joinable()) supervisor_thread_.join();
  {
    // No thread starts any more; the list's nodes (which the threads still write) move over whole.
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (Thread& t : threads) {
    if (t.thread.joinable()) t.thread.join();
  }
}

BlockingPool::Stats BlockingPool::stats() const {
  std::lock_guard lock(mutex_);
  return Stats{.threads = alive_, .running = running_, .queued = queue_.size(), .peak_threads = peak_};
}

bool BlockingPool::start_thread() {
  Thread& t = threads_.emplace_back();
  try {
    t.thread = std::thread([this, &t] { serve(t); });
  } catch (const std::system_error& e) {
    threads_.pop_back();
    std::fprintf(stderr, "runtime: no further blocking thread: %s\n", e.what());
    return false;
  }
  ++alive_;
  peak_ = std::max(peak_, alive_);
  return true;
}

void BlockingPool::reap() {
  for (auto it = threads_.begin(); it != threads_.end();) {
    if (!it->ended) {
      ++it;
      continue;
    }
    it->thread.join();  // it has left serve(); only its last instructions remain
    it = threads_.erase(it);
  }
}

void BlockingPool::serve(Thread& self) {
  set_job_stop_flag(&stop_requested_);
  std::unique_lock lock(mutex_);
  for (;;) {
    const bool woken = job_ready_.wait_for(lock, options_.idle_exit, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) break;
    if (!woken) {
      if (alive_ > options_.threads) break;  // a thread beyond the ordinary count, idle: it ends
      continue;
    }
    {
      BlockingJob job = std::move(queue_.front());
      queue_.pop_front();
      self.busy_since = Clock::now();
      ++running_;
      // Jobs still wait: the supervisor times this one, so a thread is added if it turns slow.
      if (!queue_.empty()) supervisor_.notify_one();
      lock.unlock();
      try {
        job();
      } catch (...) {
        // The runtime's jobs catch their own exceptions; this keeps the thread if another does not.
        std::fprintf(stderr, "runtime: a blocking job threw an exception\n");
      }
    }  // the job's captures go before the lock is taken again
    lock.lock();
    self.busy_since.reset();
    --running_;
  }
  self.ended = true;
  --alive_;
  supervisor_.notify_one();
}

void BlockingPool::supervise() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    reap();
    const auto now = Clock::now();
    std::size_t slow = 0;  // threads whose job no longer counts against the ordinary count
    std::optional<Clock::time_point> next_slow;
    for (const Thread& t : threads_) {
      if (t.ended || !t.busy_since) continue;
      const auto slow_at = *t.busy_since + options_.slow_after;
      if (slow_at <= now) {
        ++slow;
      } else {
        next_slow = next_slow ? std::min(*next_slow, slow_at) : slow_at;
      }
    }
    const bool waiting = queue_.size() > alive_ - running_;
    const bool room = alive_ < options_.max_threads;
    if (waiting && room && alive_ - slow < options_.threads) {
      if (start_thread()) continue;
      // The system has no thread to give: the running threads serve the queue meanwhile.
      supervisor_.wait_for(lock, options_.slow_after);
      continue;
    }
    // Woken by a new job, a thread that took a job while others still wait, a thread that ended,
    // or shutdown; or when the next running job turns slow.
    if (waiting && room && next_slow) {
      supervisor_.wait_until(lock, *next_slow);
    } else {
      supervisor_.wait(lock);
    }
  }
}

}  // namespace velto
