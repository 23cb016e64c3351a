/*
 * Hands a source's float samples to the mixer in the mixer's channel count and sample rate. make()
 * builds a libswresample context only when the count or the rate differs; without one, read()
 * passes the source's samples straight through. With one, read() first hands out converted samples
 * left from an earlier call, then pulls about as many source frames as the rest of `out` needs,
 * converts them into converted_, and repeats until `out` is full or the source has ended.
 */
#include "rework/audio_output/source_converter.h"

#include <algorithm>

#include "rework/video/ffmpeg_error.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace velto::audio {

SourceConverter::SourceConverter(std::unique_ptr<AudioSource> source, media::SwrPtr resampler,
                                 std::uint16_t channels, std::uint32_t sample_rate)
    : source_(std::move(source)), resampler_(std::move(resampler)), channels_(channels), sample_rate_(sample_rate) {}

Result<std::unique_ptr<SourceConverter>> SourceConverter::make(std::unique_ptr<AudioSource> source,
                                                               std::uint16_t channels, std::uint32_t sample_rate) {
  media::SwrPtr resampler;
  if (source->channels() != channels || source->sample_rate() != sample_rate) {
    // Default layouts for the two channel counts; input and output are both interleaved float.
    AVChannelLayout in_layout{};
    AVChannelLayout out_layout{};
    av_channel_layout_default(&in_layout, source->channels());
    av_channel_layout_default(&out_layout, channels);
    SwrContext* raw = nullptr;
    int ret = swr_alloc_set_opts2(&raw, &out_layout, AV_SAMPLE_FMT_FLT, static_cast<int>(sample_rate), &in_layout,
                                  AV_SAMPLE_FMT_FLT, static_cast<int>(source->sample_rate()), 0, nullptr);
    // Taken before ret is checked, so the context is freed when setting its options or its init
    // fails.
    resampler.reset(raw);
    av_channel_layout_uninit(&in_layout);
    av_channel_layout_uninit(&out_layout);
    if (ret >= 0) ret = swr_init(resampler.get());
    if (ret < 0) return media::ffmpeg_error(ret);
  }
  return std::unique_ptr<SourceConverter>(
      new SourceConverter(std::move(source), std::move(resampler), channels, sample_rate));
}

std::size_t SourceConverter::read(std::span<float> out) {
  if (!resampler_) {
    // Once a read came up short, the source is not read again.
    if (source_done_) return 0;
    const std::size_t got = source_->read(out);
    source_done_ = got < out.size();
    return got;
  }
  std::size_t written = 0;
  while (written < out.size()) {
    if (converted_at_ < converted_.size()) {
      const std::size_t n = std::min(out.size() - written, converted_.size() - converted_at_);
      std::copy_n(converted_.begin() + static_cast<std::ptrdiff_t>(converted_at_), n, out.begin() + static_cast<std::ptrdiff_t>(written));
      written += n;
      converted_at_ += n;
      continue;
    }
    // Reached only when nothing converted is left to hand out.
    if (source_done_) break;
    converted_.clear();
    converted_at_ = 0;
    // Pull about as many source frames as the missing output needs (at least a few, so that the
    // resampler's filter always has input to work on).
    const std::size_t missing_frames = (out.size() - written) / channels_;
    // Example: 480 frames missing at a 48000 Hz mixer from a 44100 Hz source give 480 × 44100 /
    // 48000 = 441, plus 1, so 442 frames are pulled.
    const std::size_t in_frames =
        std::max<std::size_t>(16, missing_frames * source_->sample_rate() / sample_rate_ + 1);
    input_.resize(in_frames * source_->channels());
    const std::size_t got = source_->read(input_);
    const std::size_t got_frames = got / source_->channels();
    if (got < input_.size()) source_done_ = true;
    const int room = swr_get_out_samples(resampler_.get(), static_cast<int>(got_frames));
    // This input gave the resampler nothing to put out yet, so pull again.
    if (room <= 0 && !source_done_) continue;
    // 32 frames of headroom beyond the resampler's own estimate.
    converted_.resize(static_cast<std::size_t>(std::max(room, 0) + 32) * channels_);
    auto* out_data = reinterpret_cast<std::uint8_t*>(converted_.data());
    const auto* in_data = reinterpret_cast<const std::uint8_t*>(input_.data());
    // A pull of no frames passes no input, which has the resampler drain what it still holds.
    const int frames = swr_convert(resampler_.get(), &out_data, static_cast<int>(converted_.size() / channels_),
                                   got_frames > 0 ? &in_data : nullptr, static_cast<int>(got_frames));
    // A failed conversion leaves nothing to hand out.
    converted_.resize(frames > 0 ? static_cast<std::size_t>(frames) * channels_ : 0);
  }
  return written;
}

}  // namespace velto::audio
