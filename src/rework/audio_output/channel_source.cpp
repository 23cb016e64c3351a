#include "rework/audio_output/channel_source.h"

#include <algorithm>

namespace velto::audio {

ChannelSource::ChannelSource(std::shared_ptr<ChunkChannel> receiver, std::shared_ptr<const std::atomic<bool>> stop,
                             std::uint32_t sample_rate, std::uint16_t channels, float gain)
    : receiver_(std::move(receiver)), stop_(std::move(stop)), sample_rate_(sample_rate), channels_(channels),
      gain_(gain) {}

ChannelSource::~ChannelSource() { receiver_->close_receiver(); }

bool ChannelSource::ended() const { return stop_->load(std::memory_order_acquire); }

std::size_t ChannelSource::read(std::span<float> out) {
  if (ended()) return 0;
  std::size_t written = 0;
  while (written < out.size()) {
    if (position_ == current_.size()) {
      if (!receiver_->try_receive(current_)) break;
      position_ = 0;
      continue;  // an empty chunk is skipped
    }
    const std::size_t n = std::min(out.size() - written, current_.size() - position_);
    for (std::size_t i = 0; i < n; ++i) out[written + i] = current_[position_ + i] * gain_;
    written += n;
    position_ += n;
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(written), out.end(), 0.0F);
  return out.size();
}

}  // namespace velto::audio
