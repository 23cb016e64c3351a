#include "main/headless/main_loop.h"

#include <utility>

namespace velto::headless {

void MainLoop::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (quit_) return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

bool MainLoop::is_current() const {
  std::lock_guard lock(mutex_);
  return runner_ == std::this_thread::get_id();
}

void MainLoop::run() {
  std::unique_lock lock(mutex_);
  runner_ = std::this_thread::get_id();
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
    if (quit_) break;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // release what the job held before taking the lock again
    lock.lock();
  }
  auto dropped = std::move(jobs_);
  jobs_.clear();
  lock.unlock();
  dropped.clear();  // outside the lock: a dropped job's captures may post
}

void MainLoop::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
}

}  // namespace velto::headless
