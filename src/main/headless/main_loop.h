#pragma once
// velto-headless's main thread: a job queue run by the thread that calls run().

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "base/main_thread.h"

namespace velto::headless {

class MainLoop final : public MainThread {
 public:
  // Any thread; dropped once the loop has quit.
  void post(std::function<void()> job) override;
  bool is_current() const override;

  // Runs jobs in order until quit() is called; jobs still queued then are dropped.
  void run();
  // Any thread.
  void quit();

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::thread::id runner_;
  bool quit_ = false;
};

}  // namespace velto::headless
