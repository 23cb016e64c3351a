#include "rework/audio_output/audio_pump.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <system_error>
#include <thread>

#include "rework/audio_output/channel_source.h"
#include "rework/audio_output/chunk_channel.h"
#include "rework/audio_output/playhead_reader.h"
#include "rework/audio_output/sound_thread_priority.h"
#include "rework/video/audio_decoder.h"
#include "rework/video/ffmpeg_error.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace velto::audio {

namespace {

std::atomic<std::uint64_t> pumps_started{0};
std::atomic<std::uint64_t> realignments{0};

constexpr auto kAheadSleep = std::chrono::milliseconds(5);
// A gap beyond the tolerance must last this long, without closing, before the sound is moved: a
// picture that stalled catches up with back-to-back frames and closes the gap by itself.
constexpr auto kAlignHold = std::chrono::milliseconds(400);
// A gap that shrank by this much since the hold began is closing: the hold starts again.
constexpr double kGapClosing = 0.010;
// How far before the sound due at the playhead a moved pump starts decoding: more than the longest
// usual codec frame, so that the frame the due sample falls in is found.
constexpr double kAlignLeadIn = 0.25;

Result<media::SwrPtr> make_float_converter(const AVFrame& frame) {
  AVChannelLayout layout{};
  int ret = av_channel_layout_copy(&layout, &frame.ch_layout);
  if (ret < 0) return media::ffmpeg_error(ret);
  SwrContext* raw = nullptr;
  ret = swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_FLT, frame.sample_rate, &layout,
                            static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
  av_channel_layout_uninit(&layout);
  media::SwrPtr converter(raw);
  if (ret >= 0) ret = swr_init(converter.get());
  if (ret < 0) return media::ffmpeg_error(ret);
  return converter;
}

// Where a decoded frame starts in the file, by its timestamp; `asked` (the time it was asked for,
// at or before which it starts) when it has none that fits.
double frame_start(const AVFrame& frame, AVRational time_base, double asked) {
  std::int64_t pts = frame.best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = frame.pts;
  if (pts == AV_NOPTS_VALUE || time_base.den == 0) return asked;
  const double start = static_cast<double>(pts) * time_base.num / time_base.den;
  return start >= asked - 0.01 && start <= asked + 1.0 ? start : asked;
}

class AudioPump {
 public:
  AudioPump(PumpParams params, SoundEnd end, StopFlag stop)
      : p_(std::move(params)), end_(std::move(end)), stop_(std::move(stop)) {}

  void run() {
    pump();
    // What the pump queued before its sound ended (or failed) is still heard.
    if (!stopped()) join_mixer();
  }

 private:
  // Opens the file and decodes, paces and sends its sound until the pump ends.
  void pump() {
    // Raised before the file is opened, so that the first sound comes promptly on a busy machine too;
    // never to realtime scheduling: opening a file probes its streams, which decodes pictures too
    // (over a second of CPU for a 4K clip of a high bitrate), and a realtime thread that computes
    // that long without blocking is stopped by the kernel's realtime limit.
    raise_sound_thread_share();
    auto opened = media::AudioDecoder::open(p_.path);
    if (!opened) {
      std::fprintf(stderr, "audio pump: cannot open %s: %s\n", p_.path.c_str(), opened.error().c_str());
      return;
    }
    media::AudioDecoder decoder = std::move(*opened);
    auto channel = std::make_shared<ChunkChannel>(kPumpChannelCapacity);
    bool source_made = false;
    media::SwrPtr converter;

    double t = std::max(p_.start_seconds, 0.0);
    const double rate = std::max(p_.frame_rate, 1.0);
    const double started_at = static_cast<double>(p_.start_frame) / rate;
    const double speed = std::max(p_.speed, 0.0001);
    // Timeline time of a file time, and back.
    const auto sound_time = [&](double file_seconds) {
      return started_at + (file_seconds - p_.start_seconds) / speed;
    };
    const auto file_time = [&](double timeline_seconds) {
      return p_.start_seconds + (timeline_seconds - started_at) * speed;
    };
    PlayheadReader playhead(p_.counter, rate, p_.start_frame);
    (void)playhead.reached();  // the counter as the pump found it
    // The playhead, or the start frame until the playhead has come to it: the sound is placed and
    // queued ahead of that frame, and its source holds it until the playhead is there.
    const auto playhead_seconds = [&] { return playhead.reached() ? playhead.seconds() : started_at; };
    // Where the sound ends in the file: none past it is decoded (nor heard: the source stops there).
    const auto past_end = [&] { return end_ && t >= end_->load(std::memory_order_relaxed); };
    // The file time the next sound must start at: the sound due at the playhead when it is heard,
    // one output latency from now. Set at the start and when the sound is moved.
    bool aligning = p_.start_seconds >= 0.0;
    double align_to = std::max(p_.start_seconds, 0.0);
    // Decoded from a little before it, as when the sound is moved: the frame found at the start
    // time itself may begin up to a codec frame later, and its sound would be heard that early.
    if (aligning) t = std::max(align_to - kAlignLeadIn, 0.0);
    double latency = 0.0;
    if (stopped()) return;
    for (;;) {
      // Keep at most the lead ahead of the sound heard at the playhead, no more chunks than the
      // channel holds, and nothing past the sound's end; a playhead that stands decodes nothing
      // more once the lead is decoded. Meanwhile the sound heard is kept with the picture.
      for (;;) {
        if (stopped()) return;
        latency = p_.mixer->output_latency();
        clock_->set_latency(latency);
        const double playhead_at = playhead_seconds();
        if (source_made && playhead.reached() && realign_due(playhead, sound_time, playhead_at, latency)) {
          // The queued sound is dropped; the sound goes on from the sample due when it is heard,
          // decoded from a little before it (a frame found by time starts at or after the time
          // asked for).
          clock_->want_epoch(++epoch_);
          aligning = true;
          align_to = std::max(file_time(playhead_at), 0.0);
          t = std::max(align_to - kAlignLeadIn, 0.0);
          out_of_line_since_.reset();
          realignments.fetch_add(1, std::memory_order_relaxed);
        }
        if (sound_time(t) <= playhead_at + latency + kPumpLeadSeconds && channel->queued() < kPumpChannelCapacity &&
            !past_end()) {
          break;
        }
        join_mixer();  // the pump waits: what it decoded is ready to be heard
        std::this_thread::sleep_for(kAheadSleep);
      }
      auto decoded = decoder.audio_frame_at(t);
      if (!decoded) return;  // the end of the sound, or a decode failure: the pump ends quietly
      const AVFrame& frame = **decoded;
      if (frame.sample_rate <= 0) return;
      const double frame_seconds = static_cast<double>(frame.nb_samples) / static_cast<double>(frame.sample_rate);
      const double starts_at = frame_start(frame, decoder.time_base(), t);
      // Moving to the sound due at the playhead when heard (after the decode, so the time it took
      // counts too): frames before it are passed over, and the one it falls in loses its samples
      // before it.
      std::size_t skipped = 0;
      if (aligning) {
        align_to = std::max(align_to, file_time(playhead_seconds() + latency));
        if (starts_at + frame_seconds <= align_to) {
          t += frame_seconds;
          continue;
        }
        const double before = std::max(align_to - starts_at, 0.0) * frame.sample_rate;
        skipped = std::min(static_cast<std::size_t>(std::llround(before)), static_cast<std::size_t>(frame.nb_samples));
        aligning = false;
      }
      if (!converter) {
        auto made = make_float_converter(frame);
        if (!made) {
          std::fprintf(stderr, "audio pump: cannot build resampler for %s: %s\n", p_.path.c_str(),
                       made.error().c_str());
          return;
        }
        converter = std::move(*made);
      }
      const int channels = frame.ch_layout.nb_channels;
      if (channels != 1 && channels != 2) {
        std::fprintf(stderr, "audio pump: %d-channel audio not supported yet for %s\n", channels, p_.path.c_str());
        return;
      }
      Chunk chunk(static_cast<std::size_t>(frame.nb_samples) * static_cast<std::size_t>(channels));
      auto* out = reinterpret_cast<std::uint8_t*>(chunk.data());
      const int converted = swr_convert(converter.get(), &out, frame.nb_samples,
                                        const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
      if (converted < 0) {
        std::fprintf(stderr, "audio pump: resample error for %s: %s\n", p_.path.c_str(),
                     media::ffmpeg_error_text(converted).c_str());
        return;
      }
      chunk.resize(static_cast<std::size_t>(converted) * static_cast<std::size_t>(channels));
      skipped = std::min(skipped, static_cast<std::size_t>(std::max(converted, 0)));
      const auto skipped_samples = static_cast<std::ptrdiff_t>(skipped * static_cast<std::size_t>(channels));
      chunk.erase(chunk.begin(), chunk.begin() + skipped_samples);
      const ChunkStamp stamp{starts_at + static_cast<double>(skipped) / frame.sample_rate, epoch_};
      if (!source_made) {
        HeardWindow window{p_.counter, rate, p_.start_frame, playhead.first_read(), p_.start_seconds, speed, end_};
        waiting_source_ = std::make_unique<ChannelSource>(channel, stop_, static_cast<std::uint32_t>(frame.sample_rate),
                                                          static_cast<std::uint16_t>(channels),
                                                          static_cast<float>(p_.volume), clock_, std::move(window));
        source_made = true;
      }
      if (channel->send(std::move(chunk), *stop_, stamp) != ChunkChannel::SendOutcome::sent) return;
      t += frame_seconds;
      if (waiting_source_ && sound_time(t) >= playhead_seconds() + latency + kPumpStartLeadSeconds) join_mixer();
      if (stopped()) return;
    }
  }

  // Adds the source to the mixer, once: its sound starts to be heard as the playhead allows. Not
  // with the first chunk: that one is cut to the sound due when heard and may be a sliver, and a
  // pump's thread held up right after it (a busy machine) would break the sound off as it began.
  void join_mixer() {
    if (waiting_source_) p_.mixer->add(std::move(waiting_source_));
  }

  bool stopped() const { return stop_->load(std::memory_order_acquire); }

  // Whether the sound heard (what the source handed to the mixer, less the output's latency) has
  // been more than the tolerance away from the playhead, either way, for the hold time while the
  // playhead moves, without the gap closing meanwhile. Unknown until the source has played some of
  // the current alignment's sound; a standing playhead (paused, or a stalled picture) moves
  // nothing.
  template <class SoundTime>
  bool realign_due(const PlayheadReader& playhead, const SoundTime& sound_time, double playhead_at, double latency) {
    const std::optional<double> played = clock_->played_in(epoch_);
    const double gap = played ? std::abs(playhead_at - (sound_time(*played) - latency)) : 0.0;
    if (!played || !playhead.moving() || gap <= kPumpAlignToleranceSeconds) {
      out_of_line_since_.reset();
      return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!out_of_line_since_ || gap < hold_gap_ - kGapClosing) {
      out_of_line_since_ = now;
      hold_gap_ = gap;
    }
    return now - *out_of_line_since_ >= kAlignHold;
  }

  PumpParams p_;
  SoundEnd end_;
  StopFlag stop_;
  std::shared_ptr<SourceClock> clock_ = std::make_shared<SourceClock>();
  std::unique_ptr<AudioSource> waiting_source_;  // made with the first chunk, until it joins the mixer
  std::uint64_t epoch_ = 0;
  std::optional<std::chrono::steady_clock::time_point> out_of_line_since_;
  double hold_gap_ = 0.0;  // the gap when the hold began, or last closed
};

}  // namespace

Result<StopFlag> start_audio_pump(PumpParams params, SoundEnd end) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread([pump = AudioPump(std::move(params), std::move(end), stop)]() mutable { pump.run(); }).detach();
  } catch (const std::system_error&) {
    return fail("failed to spawn thread");
  }
  pumps_started.fetch_add(1, std::memory_order_relaxed);
  return stop;
}

std::uint64_t audio_pumps_started() { return pumps_started.load(std::memory_order_relaxed); }

std::uint64_t audio_pump_realignments() { return realignments.load(std::memory_order_relaxed); }

}  // namespace velto::audio
