#pragma once
// Records what the default capture source delivers, through cubeb: with a PrivateSoundServer that
// is the monitor of its null sink, so what this process plays on the default output comes back
// here as 48000 Hz stereo 32-bit floats. Each delivered block goes to the handler, on cubeb's
// thread, with the time its callback began.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "base/result.h"
#include "rework/audio_output/audio_mixer.h"

struct cubeb;
struct cubeb_stream;

namespace velto::audio::testing {

class MonitorCapture {
 public:
  static constexpr std::uint32_t kRate = 48000;
  static constexpr std::uint16_t kChannels = 2;
  using Block = std::function<void(std::chrono::steady_clock::time_point at, std::span<const float> interleaved)>;

  // Opens and starts the capture on the default source. The error names what failed.
  static Result<std::unique_ptr<MonitorCapture>> open(Block on_block);
  ~MonitorCapture();  // close()
  MonitorCapture(const MonitorCapture&) = delete;
  MonitorCapture& operator=(const MonitorCapture&) = delete;

  // Stops the capture: no block arrives after it returns.
  void close();
  // Frames delivered so far, sound or silence.
  std::uint64_t frames_captured() const { return captured_.load(std::memory_order_relaxed); }
  // The capture's own latency as cubeb reports it, in seconds; 0 when it does not (its PulseAudio
  // back end does not).
  double input_latency() const;

 private:
  explicit MonitorCapture(Block on_block) : on_block_(std::move(on_block)) {}
  static long data(cubeb_stream*, void* user, const void* input, void*, long frames);

  Block on_block_;
  cubeb* context_ = nullptr;
  cubeb_stream* stream_ = nullptr;
  std::atomic<std::uint64_t> captured_{0};
};

// A sound server's new null sink renders a first block of silence as long as its largest latency
// (two seconds) before it takes any stream's sound: until that block ends, the output stream is
// not pulled and the monitor delivers nothing, so sound handed over meanwhile is heard only when
// it ends, late by however long it waited. This waits until the sink runs (the monitor has
// delivered a fifth of a second since the call) and, with a mixer, until the output's latency is
// known, as in an editor that has been open a while. False when that did not happen by `deadline`.
bool wait_for_running_sink(const MonitorCapture& capture, const std::shared_ptr<AudioMixer>& mixer,
                           std::chrono::steady_clock::duration deadline);

}  // namespace velto::audio::testing
