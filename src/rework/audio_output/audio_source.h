#pragma once
// A source of sound that the mixer pulls: 32-bit float samples interleaved by channel, at its own
// channel count and sample rate.

#include <cstddef>
#include <cstdint>
#include <span>

namespace velto::audio {

class AudioSource {
 public:
  virtual ~AudioSource() = default;

  virtual std::uint16_t channels() const = 0;
  virtual std::uint32_t sample_rate() const = 0;

  // Fills `out` (whole frames of channels() samples) with the next samples and returns how many it
  // wrote; fewer than out.size() means the source has ended and yields nothing more. Called on the
  // audio device's thread: must not block.
  virtual std::size_t read(std::span<float> out) = 0;

  // True once the source has ended without being read to its end (a stopped pump's source). Any
  // thread.
  virtual bool ended() const = 0;
};

}  // namespace velto::audio
