#pragma once
// The output's pull source for one audio pump: chunks of interleaved float samples arrive through
// the pump's channel, and the mixer reads them sample by sample. A pump that falls behind or has
// ended gives silence, not an end: the source ends only when its stop flag is set. It cannot seek.

#include <atomic>
#include <cstdint>
#include <memory>

#include "rework/audio_output/audio_source.h"
#include "rework/audio_output/chunk_channel.h"
#include "rework/audio_output/source_clock.h"

namespace velto::audio {

class ChannelSource final : public AudioSource {
 public:
  // With a clock, chunks of an epoch older than the clock's wanted one are skipped, and the file
  // time played so far is published there.
  ChannelSource(std::shared_ptr<ChunkChannel> receiver, std::shared_ptr<const std::atomic<bool>> stop,
                std::uint32_t sample_rate, std::uint16_t channels, float gain,
                std::shared_ptr<SourceClock> clock = nullptr);
  ~ChannelSource() override;  // drops the receiving end
  ChannelSource(const ChannelSource&) = delete;
  ChannelSource& operator=(const ChannelSource&) = delete;

  std::uint16_t channels() const override { return channels_; }
  std::uint32_t sample_rate() const override { return sample_rate_; }
  // Once the stop flag is set: nothing (the source has ended). Otherwise every sample of `out`:
  // the queued samples times the gain, in order (empty chunks skipped), then 0.0 for each sample
  // that has not arrived.
  std::size_t read(std::span<float> out) override;
  bool ended() const override;

 private:
  std::shared_ptr<ChunkChannel> receiver_;
  Chunk current_;
  ChunkStamp stamp_;          // of current_
  std::size_t position_ = 0;  // read position in current_
  std::shared_ptr<SourceClock> clock_;
  std::shared_ptr<const std::atomic<bool>> stop_;
  std::uint32_t sample_rate_;
  std::uint16_t channels_;
  float gain_;
};

}  // namespace velto::audio
