/*
 * Implements the mixer. add() converts each source to the output format and queues it under
 * pending_mutex_. mix() moves queued sources into playing_ only when it can take that mutex
 * without waiting, sums every playing source into the output, and drops sources that come back
 * short. The output latency is cached behind its own mutex and refreshed from the device's query
 * at most every 50 ms.
 */
#include "rework/audio_output/audio_mixer.h"

#include <algorithm>
#include <cstdio>

#include "rework/audio_output/source_converter.h"

namespace velto::audio {

AudioMixer::AudioMixer(std::uint16_t channels, std::uint32_t sample_rate)
    : channels_(channels), sample_rate_(sample_rate) {}

AudioMixer::~AudioMixer() = default;

void AudioMixer::add(std::unique_ptr<AudioSource> source) {
  auto converter = SourceConverter::make(std::move(source), channels_, sample_rate_);
  if (!converter) {
    std::fprintf(stderr, "audio output: cannot convert a source to the output format: %s\n",
                 converter.error().c_str());
    return;
  }
  {
    std::lock_guard lock(pending_mutex_);
    // ended() comes from SourceConverter; pruning here is what keeps a mixer that nothing pulls
    // from holding its sources.
    std::erase_if(pending_, [](const auto& pending) { return pending->ended(); });
    pending_.push_back(std::move(*converter));
  }
  // The notice runs after pending_mutex_ is released, so mix() is never held up by it.
  std::lock_guard lock(notice_mutex_);
  if (added_notice_) added_notice_();
}

void AudioMixer::set_added_notice(std::function<void()> notice) {
  std::lock_guard lock(notice_mutex_);
  added_notice_ = std::move(notice);
}

void AudioMixer::mix(std::span<float> out) {
  std::fill(out.begin(), out.end(), 0.0F);
  {
    // The device's thread never waits for an add(): a busy hand-over is taken next time.
    std::unique_lock lock(pending_mutex_, std::try_to_lock);
    if (lock.owns_lock()) {
      for (auto& source : pending_) playing_.push_back(std::move(source));
      pending_.clear();
    }
  }
  // Published for source_count(), which must not touch playing_.
  playing_count_.store(playing_.size(), std::memory_order_relaxed);
  if (playing_.empty()) return;
  scratch_.resize(out.size());
  bool dropped = false;
  for (auto& source : playing_) {
    const std::size_t got = source->read(scratch_);
    for (std::size_t i = 0; i < got; ++i) out[i] += scratch_[i];
    // A short read marks the end. With 512 samples asked and 300 read, the 300 are summed and the
    // source is nulled, then erased after the loop.
    if (got < out.size()) {
      source.reset();
      dropped = true;
    }
  }
  if (dropped) {
    std::erase(playing_, nullptr);
    playing_count_.store(playing_.size(), std::memory_order_relaxed);
  }
}

std::size_t AudioMixer::source_count() const {
  std::lock_guard lock(pending_mutex_);
  return pending_.size() + playing_count_.load(std::memory_order_relaxed);
}

void AudioMixer::set_latency_query(LatencyQuery query) {
  std::lock_guard lock(latency_mutex_);
  latency_query_ = std::move(query);
  latency_ = 0.0;
  latency_asked_.reset();
}

double AudioMixer::output_latency() const {
  constexpr auto kLatencyRefresh = std::chrono::milliseconds(50);
  std::lock_guard lock(latency_mutex_);
  if (!latency_query_) return 0.0;
  const auto now = std::chrono::steady_clock::now();
  if (!latency_asked_ || now - *latency_asked_ >= kLatencyRefresh) {
    latency_asked_ = now;
    // The time is stamped even when the report is missing or outside [0, 10), so a failing query
    // is retried only after 50 ms.
    if (const std::optional<double> reported = latency_query_(); reported && *reported >= 0.0 && *reported < 10.0) {
      latency_ = *reported;
    }
  }
  return latency_;
}

std::shared_ptr<AudioMixer> make_deviceless_mixer() { return std::make_shared<AudioMixer>(2, 48000); }

}  // namespace velto::audio
