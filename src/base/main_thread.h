#pragma once
// The main thread's job queue: the GLib main context in the window, the headless host's own loop
// otherwise. Synchronous commands, window callbacks and everything that touches the web view run there.

#include <functional>

namespace velto {

class MainThread {
 public:
  virtual ~MainThread() = default;
  // Queues `job` to run on the main thread; callable from any thread, never blocks.
  virtual void post(std::function<void()> job) = 0;
  // True when called on the main thread.
  virtual bool is_current() const = 0;
};

}  // namespace velto
