#include "rework/audio_output/channel_source.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace velto::audio {

namespace {

// How fast the window lets go of a latency it counted once the device reports a smaller one:
// seconds of latency per second.
constexpr double kLatencyLetGoPerSecond = 0.05;
// How much sound held back must be allowed before it goes on, in seconds of the counter.
constexpr double kResumeSeconds = 0.01;

// The first frame of a chunk (file time `starts_at`, `rate` frames a second, `frames` long) at or
// after file time `seconds`.
std::size_t frame_at(double seconds, double starts_at, double rate, std::size_t frames) {
  const double frame = std::ceil((seconds - starts_at) * rate - 1e-6);
  if (!(frame > 0.0)) return 0;
  return frame >= static_cast<double>(frames) ? frames : static_cast<std::size_t>(frame);
}

}  // namespace

ChannelSource::ChannelSource(std::shared_ptr<ChunkChannel> receiver, std::shared_ptr<const std::atomic<bool>> stop,
                             std::uint32_t sample_rate, std::uint16_t channels, float gain,
                             std::shared_ptr<SourceClock> clock, std::optional<HeardWindow> window)
    : receiver_(std::move(receiver)), clock_(std::move(clock)), window_(std::move(window)), stop_(std::move(stop)),
      sample_rate_(sample_rate), channels_(channels), gain_(gain) {
  if (window_) playhead_.emplace(window_->counter, window_->rate, window_->start_frame, window_->first_read);
}

ChannelSource::~ChannelSource() { receiver_->close_receiver(); }

bool ChannelSource::ended() const { return stop_->load(std::memory_order_acquire); }

std::optional<ChannelSource::Allowed> ChannelSource::allowed(std::size_t frames) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  if (!window_) return Allowed{-kInfinity, kInfinity};
  if (!playhead_->reached()) return std::nullopt;
  const HeardWindow& w = *window_;
  const double latency = clock_ ? clock_->latency() : 0.0;
  const auto file_time = [&](double seconds) {
    return w.start_seconds + (seconds - static_cast<double>(w.start_frame) / w.rate) * w.speed;
  };
  // The first sound is the sound due when it is heard, one latency from now as lately estimated.
  // From there on the device's buffer takes up to a latency of sound, or that first read's length
  // where it filled a buffer that had run low (more than the estimate, which catches up only
  // later); and while the sound starts, a stall the picture may carry on through is not held
  // against it: the sound goes on in real time for that long at least.
  const auto now = std::chrono::steady_clock::now();
  if (!opened_) {
    first_read_ = static_cast<double>(frames) / std::max(sample_rate_, 1U) / w.speed;
    first_sound_ = file_time(playhead_->seconds() + latency);
    opened_at_ = now;
  }
  const double since_opened = std::min(std::chrono::duration<double>(now - opened_at_).count(), kStallCarrySeconds);
  // The window counts the largest latency of late: where the device's thread was held up and its
  // buffer ran low, the estimate drops at once while the sound handed before is still heard one
  // such latency later.
  held_latency_ = std::max(latency, held_latency_ - std::chrono::duration<double>(now - held_at_).count() *
                                                        kLatencyLetGoPerSecond);
  held_at_ = now;
  double until =
      std::max(file_time(playhead_->due_seconds(kStallCarrySeconds) + held_latency_ + kHeardAheadMargin),
               first_sound_ + (since_opened + std::max(held_latency_, first_read_) + kHeardAheadMargin) * w.speed);
  // Sound held back goes on only once a stretch of it is allowed, not sample by sample as the
  // picture's time creeps on between the mixer's reads (which would chop it into a buzz).
  if (held_at_file_ && until < *held_at_file_ + kResumeSeconds * w.speed) until = std::min(until, *held_at_file_);
  if (w.end) until = std::min(until, w.end->load(std::memory_order_relaxed));
  // The first sound handed over is the sound due when it is heard: what is queued before it (the
  // playhead came to the start frame before the device asked) is dropped.
  return Allowed{opened_ ? -kInfinity : first_sound_, until};
}

std::size_t ChannelSource::read(std::span<float> out) {
  if (ended()) return 0;
  // Sound of an alignment the pump has given up is dropped, what is queued of it too.
  const std::uint64_t wanted = clock_ ? clock_->wanted_epoch() : 0;
  if (stamp_.epoch < wanted) position_ = current_.size();
  std::size_t written = 0;
  bool played = false;
  const std::size_t channels = std::max<std::size_t>(channels_, 1);
  const double rate = std::max(sample_rate_, 1U);
  if (const std::optional<Allowed> allowed = this->allowed(out.size() / channels)) {
    while (written < out.size()) {
      if (position_ == current_.size()) {
        if (!receiver_->try_receive(current_, &stamp_)) break;
        position_ = stamp_.epoch < wanted ? current_.size() : 0;
        continue;  // an empty chunk is skipped
      }
      const std::size_t frames = current_.size() / channels;
      const std::size_t first = frame_at(allowed->from, stamp_.seconds, rate, frames);
      position_ = std::max(position_, first * channels);
      const std::size_t allowed_end = frame_at(allowed->until, stamp_.seconds, rate, frames) * channels;
      if (position_ >= allowed_end) {
        if (position_ == current_.size()) continue;
        // The rest waits for the playhead.
        held_at_file_ = stamp_.seconds + static_cast<double>(position_ / channels) / rate;
        break;
      }
      held_at_file_.reset();
      const std::size_t n = std::min(out.size() - written, allowed_end - position_);
      for (std::size_t i = 0; i < n; ++i) out[written + i] = current_[position_ + i] * gain_;
      written += n;
      position_ += n;
      played = true;
    }
  }
  if (played) {
    opened_ = true;
    if (clock_) {
      clock_->played(stamp_.epoch, stamp_.seconds + static_cast<double>(position_ / channels) / rate);
    }
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(written), out.end(), 0.0F);
  return out.size();
}

}  // namespace velto::audio
