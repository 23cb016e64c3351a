#pragma once
// The arrival time of each playing frame-ready of one sequence, by frame, until the stopped frame
// that ends playback.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame_ready_events.h"

namespace velto::bench {

class PlayingFrameArrivals final : public FrameReadyEvents {
 public:
  using Arrivals = std::vector<std::pair<std::int64_t, std::chrono::steady_clock::time_point>>;

  // Starts a new list for `sequence`; payloads of other sequences are passed over.
  void watch(std::uint64_t sequence) {
    std::lock_guard lock(mutex_);
    sequence_ = sequence;
    arrivals_.clear();
    stopped_ = false;
  }
  // Waits (five minutes at most) for the stopped frame that ends playback.
  Arrivals wait_stopped() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::minutes(5), [&] { return stopped_; });
    return arrivals_;
  }

 private:
  void on_frame_ready(const nlohmann::json& value, std::chrono::steady_clock::time_point now) override {
    std::lock_guard lock(mutex_);
    if (value["sequence"].get<std::uint64_t>() != sequence_) return;
    const auto& playback = value["playback"];
    if (playback["isPlaying"].get<bool>()) {
      arrivals_.emplace_back(playback["currentFrame"].get<std::int64_t>(), now);
    } else {
      stopped_ = true;
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t sequence_ = 0;
  bool stopped_ = false;
  Arrivals arrivals_;
};

}  // namespace velto::bench
