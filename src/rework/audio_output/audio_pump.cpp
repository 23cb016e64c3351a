#include "rework/audio_output/audio_pump.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "rework/audio_output/channel_source.h"
#include "rework/audio_output/chunk_channel.h"
#include "rework/video/audio_decoder.h"
#include "rework/video/ffmpeg_error.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace velto::audio {

namespace {

constexpr auto kAheadSleep = std::chrono::milliseconds(5);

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

class AudioPump {
 public:
  AudioPump(PumpParams params, StopFlag stop) : p_(std::move(params)), stop_(std::move(stop)) {}

  void run() {
    auto opened = media::AudioDecoder::open(p_.path);
    if (!opened) {
      std::fprintf(stderr, "audio pump: cannot open %s: %s\n", p_.path.c_str(), opened.error().c_str());
      return;
    }
    media::AudioDecoder decoder = std::move(*opened);
    auto channel = std::make_shared<ChunkChannel>(kPumpChannelCapacity);
    bool source_added = false;
    media::SwrPtr converter;

    double t = std::max(p_.start_seconds, 0.0);
    const double rate = std::max(p_.frame_rate, 1.0);
    const double started_at = static_cast<double>(p_.start_frame) / rate;
    const double speed = std::max(p_.speed, 0.0001);
    if (stopped()) return;
    for (;;) {
      // Keep at most the lead ahead of the playhead; a standing playhead decodes nothing more.
      for (;;) {
        const double sound_at = started_at + (t - p_.start_seconds) / speed;
        const double playhead_at = static_cast<double>(p_.counter->load(std::memory_order_relaxed)) / rate;
        if (sound_at <= playhead_at + kPumpLeadSeconds) break;
        if (stopped()) return;
        std::this_thread::sleep_for(kAheadSleep);
      }
      auto decoded = decoder.audio_frame_at(t);
      if (!decoded) return;  // the end of the sound, or a decode failure: the pump ends quietly
      const AVFrame& frame = **decoded;
      if (frame.sample_rate <= 0) return;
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
      if (!source_added) {
        p_.mixer->add(std::make_unique<ChannelSource>(channel, stop_, static_cast<std::uint32_t>(frame.sample_rate),
                                                      static_cast<std::uint16_t>(channels),
                                                      static_cast<float>(p_.volume)));
        source_added = true;
      }
      if (channel->send(std::move(chunk), *stop_) != ChunkChannel::SendOutcome::sent) return;
      t += static_cast<double>(frame.nb_samples) / static_cast<double>(std::max(frame.sample_rate, 1));
      if (stopped()) return;
    }
  }

 private:
  bool stopped() const { return stop_->load(std::memory_order_acquire); }

  PumpParams p_;
  StopFlag stop_;
};

}  // namespace

Result<StopFlag> start_audio_pump(PumpParams params) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread([pump = AudioPump(std::move(params), stop)]() mutable { pump.run(); }).detach();
  } catch (const std::system_error&) {
    return fail("failed to spawn thread");
  }
  return stop;
}

}  // namespace velto::audio
