#pragma once
// One source as the mixer hears it: converted to the mixer's channel count and sample rate with
// libswresample, or passed through when both already match.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/result.h"
#include "rework/audio_output/audio_source.h"
#include "rework/video/ffmpeg_handles.h"

namespace velto::audio {

class SourceConverter {
 public:
  // Failure: FFmpeg's text when the resampler cannot be made for these formats.
  static Result<std::unique_ptr<SourceConverter>> make(std::unique_ptr<AudioSource> source,
                                                       std::uint16_t channels, std::uint32_t sample_rate);

  // Fills `out` (frames of the mixer's channels) and returns how many samples it wrote; fewer
  // means the source has ended. Mixer thread only.
  std::size_t read(std::span<float> out);
  bool ended() const { return source_->ended(); }

 private:
  SourceConverter(std::unique_ptr<AudioSource> source, media::SwrPtr resampler, std::uint16_t channels,
                  std::uint32_t sample_rate);

  std::unique_ptr<AudioSource> source_;
  media::SwrPtr resampler_;  // null: formats match
  std::uint16_t channels_;
  std::uint32_t sample_rate_;
  std::vector<float> input_;      // the source's samples of one pull
  std::vector<float> converted_;  // converted samples not yet handed out, from converted_at_
  std::size_t converted_at_ = 0;
  bool source_done_ = false;
};

}  // namespace velto::audio
