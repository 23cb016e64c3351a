#include "rework/video/audio_decoder.h"

#include <array>
#include <charconv>
#include <functional>

#include "rework/video/ffmpeg_error.h"

namespace velto::media {
namespace {

// t with exactly three decimals, exact and in no locale's form, however large: the largest
// double has 309 digits before the point.
std::string seconds_text(double t) {
  std::array<char, 320> text{};
  const auto [end, ec] =
      std::to_chars(text.data(), text.data() + text.size(), t, std::chars_format::fixed, 3);
  (void)ec;  // cannot fail: the buffer holds every double with three decimals
  return std::string(text.data(), end);
}

}  // namespace

AudioDecoder::AudioDecoder(DecodeSession session) : session_(std::move(session)) {}

Result<AudioDecoder> AudioDecoder::open(const std::string& path) {
  int code = 0;
  FormatPtr input = open_input(path, &code);
  if (!input) return ffmpeg_error(code);
  const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return fail("no audio stream in file");
  CodecPtr ctx(avcodec_alloc_context3(nullptr));
  if (!ctx) return ffmpeg_error(AVERROR(ENOMEM));
  int ret = avcodec_parameters_to_context(ctx.get(), input->streams[index]->codecpar);
  if (ret < 0) return ffmpeg_error(ret);
  const AVCodec* codec = avcodec_find_decoder(ctx->codec_id);
  if (codec == nullptr) return ffmpeg_error(AVERROR_DECODER_NOT_FOUND);
  if (codec->type != AVMEDIA_TYPE_AUDIO) return ffmpeg_error(AVERROR(EINVAL));
  ret = avcodec_open2(ctx.get(), codec, nullptr);
  if (ret < 0) return ffmpeg_error(ret);
  return AudioDecoder(DecodeSession(std::move(input), std::move(ctx), index));
}

Result<FramePtr> AudioDecoder::audio_frame_at(double t) {
  if (cached_ && t == last_request_) {
    FramePtr copy = deep_copy(*cached_);
    if (!copy) return ffmpeg_error(AVERROR(ENOMEM));
    return copy;
  }
  if (!has_decoded_ || t < last_time_ || t - last_time_ > 1.0) session_.seek(t);

  static const std::function<bool()> never;
  FramePtr frame;
  Result<DecodeSession::Outcome> outcome = session_.decode_to(t, never, &frame);
  if (!outcome) return std::move(outcome).take_error();
  if (*outcome != DecodeSession::Outcome::Frame) {
    return fail("reached end of stream before " + seconds_text(t) + "s");
  }
  const int channels = frame->ch_layout.nb_channels;
  av_channel_layout_uninit(&frame->ch_layout);
  av_channel_layout_default(&frame->ch_layout, channels);

  FramePtr kept = deep_copy(*frame);
  if (!kept) return ffmpeg_error(AVERROR(ENOMEM));
  has_decoded_ = true;
  last_time_ = session_.frame_time(*frame);
  cached_ = std::move(kept);
  last_request_ = t;
  return frame;
}

}  // namespace velto::media
