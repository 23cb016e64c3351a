/*
 * Decodes the audio frame covering a moment, converts it to packed mono floats and measures it,
 * keeping state per (track, asset) key in AudioAnalysisMap. A call finds or creates the key's
 * state under the map mutex, lets that go, then holds the state's own mutex through decoding,
 * conversion and measurement. The converter is built from the first frame decoded for the key and
 * reused, and the previous spectrum is kept between calls for measure_window.
 */
#include "rework/audio_analysis/analyse_audio_window.h"

#include <span>

#include "rework/audio_analysis/fft_plans.h"
#include "rework/video/audio_decoder.h"
#include "rework/video/ffmpeg_error.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace velto::audio {

struct AudioAnalysisState {
  explicit AudioAnalysisState(media::AudioDecoder d) : decoder(std::move(d)) {}

  std::mutex mutex;  // held for a whole decode and analysis
  media::AudioDecoder decoder;
  media::SwrPtr to_mono;  // made from the first frame converted, then kept
  // The key's last spectrum, handed to measure_window on each call of that key.
  std::array<float, kSpectrumBands> previous{};
};

AudioAnalysisMap::AudioAnalysisMap() = default;
AudioAnalysisMap::~AudioAnalysisMap() = default;

std::size_t AudioAnalysisMap::size() const {
  std::lock_guard lock(mutex_);
  return states_.size();
}

void AudioAnalysisMap::clear() {
  std::lock_guard lock(mutex_);
  states_.clear();
}

namespace {

// A converter from the frame's format, layout and rate to packed float mono at the same rate.
Result<media::SwrPtr> make_mono_converter(const AVFrame& frame) {
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  AVChannelLayout in_layout{};
  int ret = av_channel_layout_copy(&in_layout, &frame.ch_layout);
  if (ret < 0) return media::ffmpeg_error(ret);
  SwrContext* raw = nullptr;
  ret = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, frame.sample_rate, &in_layout,
                            static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
  av_channel_layout_uninit(&in_layout);
  media::SwrPtr converter(raw);
  if (ret < 0) return media::ffmpeg_error(ret);
  ret = swr_init(converter.get());
  if (ret < 0) return media::ffmpeg_error(ret);
  return converter;
}

}  // namespace

Result<AudioAnalysis> analyse_audio_window(AudioAnalysisMap& map, const std::string& track_id,
                                           const std::string& asset_id, const std::string& path, double seconds) {
  AudioAnalysisMap::Key key{track_id, asset_id};
  std::shared_ptr<AudioAnalysisState> state;
  {
    std::lock_guard lock(map.mutex_);
    if (auto found = map.states_.find(key); found != map.states_.end()) state = found->second;
  }
  // The decoder opens outside the map mutex, so a slow open does not block other keys' look-ups; a
  // failed open returns before anything is inserted.
  if (!state) {
    Result<media::AudioDecoder> opened = media::AudioDecoder::open(path);
    if (!opened) return std::move(opened).take_error();
    auto made = std::make_shared<AudioAnalysisState>(std::move(*opened));
    std::lock_guard lock(map.mutex_);
    // Another job may have opened the same key meanwhile: the first insertion wins.
    state = map.states_.emplace(std::move(key), std::move(made)).first->second;
  }

  // Held for the whole call so the shared decoder and previous spectrum follow one call at a time.
  std::lock_guard lock(state->mutex);
  Result<media::FramePtr> frame = state->decoder.audio_frame_at(seconds);
  if (!frame) return std::move(frame).take_error();
  // Made once from the first frame; later frames of the key pass through the same converter.
  if (!state->to_mono) {
    Result<media::SwrPtr> converter = make_mono_converter(**frame);
    if (!converter) return std::move(converter).take_error();
    state->to_mono = std::move(*converter);
  }
  media::FramePtr mono = media::make_frame();
  if (!mono) return media::ffmpeg_error(AVERROR(ENOMEM));
  mono->format = AV_SAMPLE_FMT_FLT;
  mono->sample_rate = (*frame)->sample_rate;
  AVChannelLayout mono_layout = AV_CHANNEL_LAYOUT_MONO;
  // Format, rate and layout set on the output frame tell swr_convert_frame what to produce and how
  // large a buffer to allocate.
  av_channel_layout_copy(&mono->ch_layout, &mono_layout);
  const int ret = swr_convert_frame(state->to_mono.get(), mono.get(), frame->get());
  if (ret < 0) return media::ffmpeg_error(ret);

  const auto* samples = reinterpret_cast<const float*>(mono->data[0]);
  // A negative sample count is clamped to zero, giving an empty window.
  const std::span<const float> window(samples, static_cast<std::size_t>(std::max(mono->nb_samples, 0)));
  // One set of FFT buffers per thread, reused across calls and keys.
  thread_local FftBuffers buffers;
  return measure_window(window, state->previous, buffers);
}

}  // namespace velto::audio
