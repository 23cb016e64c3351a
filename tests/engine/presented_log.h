#pragma once
// The frame-ready payloads that list clip "c", as the engine reported them: the frame each names,
// whether playing, and the picture presented with it (empty when the picture held no clip). Fed
// from the recording event sink's frame callback, on the engine's thread.

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace velto::engine::testing {

struct Presented {
  std::int64_t frame;
  bool playing;
  std::vector<std::uint8_t> pixels;
};

class PresentedLog {
 public:
  void add(const nlohmann::json& payload, std::vector<std::uint8_t> pixels) {
    if (!payload["activeClips"].contains("c")) return;
    std::lock_guard lock(mutex_);
    all_.push_back({payload["playback"]["currentFrame"].get<std::int64_t>(),
                    payload["playback"]["isPlaying"].get<bool>(), std::move(pixels)});
    if (then_ && all_.back().playing && all_.back().frame == at_) std::exchange(then_, nullptr)();
  }
  std::vector<Presented> all() {
    std::lock_guard lock(mutex_);
    return all_;
  }
  // Runs `then` once, right after the first playing payload of `frame` was added.
  void on_shown(std::int64_t frame, std::function<void()> then) {
    std::lock_guard lock(mutex_);
    at_ = frame;
    then_ = std::move(then);
  }

 private:
  std::mutex mutex_;
  std::vector<Presented> all_;
  std::int64_t at_ = -1;
  std::function<void()> then_;
};

}  // namespace velto::engine::testing
