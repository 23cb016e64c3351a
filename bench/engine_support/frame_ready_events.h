#pragma once
// The event sink of the engine benchmarks: each frame-ready payload, parsed, goes to on_frame_ready
// with the time it was emitted (taken before parsing); other events are dropped.

#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/event_sink.h"

namespace velto::bench {

class FrameReadyEvents : public EventSink {
 public:
  void emit(std::string_view event, std::string payload) final {
    if (event != "frame-ready") return;
    const auto at = std::chrono::steady_clock::now();
    on_frame_ready(nlohmann::json::parse(payload), at);
  }

 protected:
  // Called on the emitting thread, which may be any of the engine's.
  virtual void on_frame_ready(const nlohmann::json& value, std::chrono::steady_clock::time_point at) = 0;
};

}  // namespace velto::bench
