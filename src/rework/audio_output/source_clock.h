#pragma once
// What a pump and its ChannelSource share to keep the sound where the picture is: the pump asks
// for an alignment (an epoch) and tells the output's latency, and the source says how far into the
// file it has played.
//
// The pump raises `wanted_epoch` when it drops the sound it queued and decodes again from the
// playhead; the source then skips every chunk stamped with an older epoch. The source publishes
// the file time just after the last sample it handed to the mixer, and the epoch of that sample,
// in that order (so an epoch read with acquire order vouches for the time read after it). Lock
// free: the source is read on the audio device's thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace velto::audio {

// Where a pump's sound ends in its file, in seconds; may be moved while the pump plays (a loop
// region changed). Read by the pump and by its source on the device's thread.
using SoundEnd = std::shared_ptr<std::atomic<double>>;

class SourceClock {
 public:
  // Pump: from now on only chunks of `epoch` or later are played.
  void want_epoch(std::uint64_t epoch) { wanted_epoch_.store(epoch, std::memory_order_release); }
  std::uint64_t wanted_epoch() const { return wanted_epoch_.load(std::memory_order_acquire); }

  // Source (device thread): the sound of `epoch` has been played up to file time `seconds`.
  void played(std::uint64_t epoch, double seconds) {
    played_seconds_.store(seconds, std::memory_order_relaxed);
    played_epoch_.store(epoch + 1, std::memory_order_release);
  }

  // Pump: how long a sample takes from the mixer until it is heard, in seconds (the source, on the
  // device's thread, cannot ask the mixer).
  void set_latency(double seconds) { latency_.store(seconds, std::memory_order_relaxed); }
  double latency() const { return latency_.load(std::memory_order_relaxed); }

  // Pump: how far the source has played the sound of `epoch`; none before it played any.
  std::optional<double> played_in(std::uint64_t epoch) const {
    if (played_epoch_.load(std::memory_order_acquire) != epoch + 1) return std::nullopt;
    return played_seconds_.load(std::memory_order_relaxed);
  }

 private:
  std::atomic<std::uint64_t> wanted_epoch_{0};
  std::atomic<std::uint64_t> played_epoch_{0};  // epoch + 1; 0 while nothing has played
  std::atomic<double> played_seconds_{0.0};
  std::atomic<double> latency_{0.0};
};

}  // namespace velto::audio
