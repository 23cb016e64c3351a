#include "rework/video/audio_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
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

// `samples` of silence in the format, rate and channels of `like`, timed at `pts`.
Result<FramePtr> silence(const AVFrame& like, int samples, std::int64_t pts) {
  FramePtr quiet = make_frame();
  if (!quiet) return ffmpeg_error(AVERROR(ENOMEM));
  quiet->format = like.format;
  quiet->sample_rate = like.sample_rate;
  quiet->nb_samples = samples;
  int ret = av_channel_layout_copy(&quiet->ch_layout, &like.ch_layout);
  if (ret >= 0) ret = av_frame_get_buffer(quiet.get(), 0);
  if (ret >= 0) {
    ret = av_samples_set_silence(quiet->extended_data, 0, samples, like.ch_layout.nb_channels,
                                 static_cast<AVSampleFormat>(like.format));
  }
  if (ret < 0) return ffmpeg_error(ret);
  quiet->pts = pts;
  quiet->best_effort_timestamp = pts;
  return quiet;
}

}  // namespace

AudioDecoder::AudioDecoder(DecodeSession session) : session_(std::move(session)) {
  const AVStream& stream = *session_.stream();
  if (stream.start_time != AV_NOPTS_VALUE && stream.time_base.den != 0) {
    first_ = static_cast<double>(stream.start_time) * av_q2d(stream.time_base) - session_.origin();
  }
}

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
  // A new decoder stands at the file's start: a request before the first sample reads from there
  // (a seek to the start of a Matroska file drops its first packet's start trim).
  const bool seeks = has_decoded_ ? t < last_time_ || t - last_time_ > 1.0 : t > first_;
  FramePtr frame;
  if (held_ && !seeks && session_.frame_time(*held_) + 0.001 >= t) {
    frame = std::move(held_);
  } else {
    held_.reset();
    if (seeks) session_.seek(t);
    static const std::function<bool()> never;
    Result<DecodeSession::Outcome> outcome = session_.decode_to(t, never, &frame);
    if (!outcome) return std::move(outcome).take_error();
    if (*outcome != DecodeSession::Outcome::Frame) {
      return fail("reached end of stream before " + seconds_text(t) + "s");
    }
  }
  const double start = session_.frame_time(*frame);
  // Silence before the stream's first sample, never that first frame over and over.
  const double missing = frame->sample_rate > 0 && start <= first_ + 0.001 ? (start - t) * frame->sample_rate : 0.0;
  const AVRational base = session_.time_base();
  if (missing >= 1.0 && base.num > 0 && base.den > 0) {
    const int samples = static_cast<int>(std::min(std::llround(missing), static_cast<long long>(frame->sample_rate)));
    Result<FramePtr> quiet = silence(*frame, samples, std::llround((t + session_.origin()) / av_q2d(base)));
    if (!quiet) return quiet;
    held_ = std::move(frame);
    frame = std::move(*quiet);
  }
  const int channels = frame->ch_layout.nb_channels;
  av_channel_layout_uninit(&frame->ch_layout);
  av_channel_layout_default(&frame->ch_layout, channels);

  const double time = session_.frame_time(*frame);
  // Onto the decoder's time axis, for callers that time the frame by its timestamp.
  const std::int64_t shift = base.num > 0 && base.den > 0 ? std::llround(session_.origin() / av_q2d(base)) : 0;
  if (frame->pts != AV_NOPTS_VALUE) frame->pts -= shift;
  if (frame->best_effort_timestamp != AV_NOPTS_VALUE) frame->best_effort_timestamp -= shift;
  FramePtr kept = deep_copy(*frame);
  if (!kept) return ffmpeg_error(AVERROR(ENOMEM));
  has_decoded_ = true;
  last_time_ = time;
  cached_ = std::move(kept);
  last_request_ = t;
  return frame;
}

}  // namespace velto::media
