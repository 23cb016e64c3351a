#include "rework/audio_output/channel_source.h"

#include <algorithm>

namespace velto::audio {

ChannelSource::ChannelSource(std::shared_ptr<ChunkChannel> receiver, std::shared_ptr<const std::atomic<bool>> stop,
                             std::uint32_t sample_rate, std::uint16_t channels, float gain,
                             std::shared_ptr<SourceClock> clock)
    : receiver_(std::move(receiver)), clock_(std::move(clock)), stop_(std::move(stop)), sample_rate_(sample_rate),
      channels_(channels), gain_(gain) {}

ChannelSource::~ChannelSource() { receiver_->close_receiver(); }

bool ChannelSource::ended() const { return stop_->load(std::memory_order_acquire); }

std::size_t ChannelSource::read(std::span<float> out) {
  if (ended()) return 0;
  // Sound of an alignment the pump has given up is dropped, what is queued of it too.
  const std::uint64_t wanted = clock_ ? clock_->wanted_epoch() : 0;
  if (stamp_.epoch < wanted) position_ = current_.size();
  std::size_t written = 0;
  bool played = false;
  while (written < out.size()) {
    if (position_ == current_.size()) {
      if (!receiver_->try_receive(current_, &stamp_)) break;
      position_ = stamp_.epoch < wanted ? current_.size() : 0;
      continue;  // an empty chunk is skipped
    }
    const std::size_t n = std::min(out.size() - written, current_.size() - position_);
    for (std::size_t i = 0; i < n; ++i) out[written + i] = current_[position_ + i] * gain_;
    written += n;
    position_ += n;
    played = true;
  }
  if (played && clock_) {
    const std::size_t frames = position_ / std::max<std::size_t>(channels_, 1);
    clock_->played(stamp_.epoch, stamp_.seconds + static_cast<double>(frames) / std::max(sample_rate_, 1U));
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(written), out.end(), 0.0F);
  return out.size();
}

}  // namespace velto::audio
