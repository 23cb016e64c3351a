#pragma once
// A playback's stop, shared by its task and the command that ends it. A stop and an emission of the
// playback are each one step against the other: once stop() has returned, the playback emits
// nothing more (an emission under way when it was called is written by then), so nothing of a
// stopped playback reaches the page after the command that stopped it.
//
// Threads: any. stop() may wait for an emission under way (an EventSink never waits for anything).

#include <atomic>
#include <mutex>

namespace velto::preview {

class PlaybackStop {
 public:
  void stop() {
    std::lock_guard lock(emitting_);
    flag_.store(true, std::memory_order_release);
  }
  bool stopped() const { return flag_.load(std::memory_order_acquire); }
  // The flag alone, for a check that needs no waiting (the screen orders pictures by its own lock).
  const std::atomic<bool>& flag() const { return flag_; }

  // Calls `emit` unless stopped, as one step against stop().
  template <class Emit>
  void unless_stopped(Emit&& emit) {
    std::lock_guard lock(emitting_);
    if (!stopped()) emit();
  }

 private:
  std::mutex emitting_;
  std::atomic<bool> flag_{false};
};

}  // namespace velto::preview
