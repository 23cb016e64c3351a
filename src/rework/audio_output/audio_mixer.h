#pragma once
// The output mixer: sums its sources, each converted to the mixer's channel count and sample rate,
// into the device's buffer. The device's thread pulls it through mix(); the device-less mixer is
// the same object with nothing pulling it (tests pull it directly).
//
// Threads: add() from any thread; mix() from one thread at a time (the device's), never blocking
// on add(). The output latency is read from any thread but the device's.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "rework/audio_output/audio_source.h"

namespace velto::audio {

class SourceConverter;

class AudioMixer {
 public:
  AudioMixer(std::uint16_t channels, std::uint32_t sample_rate);
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  std::uint16_t channels() const { return channels_; }
  std::uint32_t sample_rate() const { return sample_rate_; }

  // Adds a source, heard from the next mix() on. A source whose converter cannot be made is
  // reported on standard error and dropped. Sources that ended before any mix() took them are
  // dropped here, so a mixer that nothing pulls does not keep them.
  void add(std::unique_ptr<AudioSource> source);

  // Writes the next out.size() / channels() frames: the sum of every source, 0 without any.
  // A source that yields fewer samples than asked has ended and is dropped.
  void mix(std::span<float> out);

  // Sources held, taken or not yet taken by mix().
  std::size_t source_count() const;

  // How long a sample takes from mix() until it is heard, in seconds, as the device last reported
  // it (asked again at most every 50 ms); 0 without a device. The device names its query with
  // set_latency_query and clears it before it closes; a query that fails keeps the last value.
  // Not on the device's thread.
  using LatencyQuery = std::function<std::optional<double>()>;
  void set_latency_query(LatencyQuery query);
  double output_latency() const;

  // Called after each add(), on the adding thread, outside the mixer's other locks: the device
  // learns that sound is wanted (and opens its stream again if it failed). The device names it and
  // clears it before it closes; once cleared, it is no longer running.
  void set_added_notice(std::function<void()> notice);

 private:
  const std::uint16_t channels_;
  const std::uint32_t sample_rate_;

  mutable std::mutex pending_mutex_;  // held only to hand sources over
  std::vector<std::unique_ptr<SourceConverter>> pending_;
  std::vector<std::unique_ptr<SourceConverter>> playing_;  // mix() only
  std::atomic<std::size_t> playing_count_{0};              // written by mix() only
  std::vector<float> scratch_;                             // mix() only

  std::mutex notice_mutex_;  // held while the notice runs
  std::function<void()> added_notice_;

  mutable std::mutex latency_mutex_;  // the query, the value and its age
  LatencyQuery latency_query_;
  mutable double latency_ = 0.0;
  mutable std::optional<std::chrono::steady_clock::time_point> latency_asked_;
};

// The mixer used when no output device opens: 2 channels at 48000 Hz, heard by nobody.
std::shared_ptr<AudioMixer> make_deviceless_mixer();

}  // namespace velto::audio
