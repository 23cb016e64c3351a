/*
 * Builds a waveform thumbnail from a file's best audio stream. It opens the container and a
 * decoder for that stream, then picks the span to draw: the whole stream, or a clamped window when
 * both a start and a positive duration are given. After seeking near the span's start,
 * WaveformReader decodes frames, downmixes each to mono floats and adds every sample at its own
 * time to WaveformBuckets. The buckets then draw the picture, which is returned base64-encoded at
 * the waveform's fixed size.
 */
#include "rework/thumbnail/audio_thumbnail.h"

#include <algorithm>
#include <limits>

#include "rework/thumbnail/base64.h"
#include "rework/thumbnail/waveform.h"
#include "rework/video/ffmpeg_error.h"
#include "rework/video/ffmpeg_handles.h"
#include "rework/video/file_io.h"
#include "rework/video/media_span.h"
#include "rework/video/saturate.h"

namespace velto::media {
namespace {

// Converts a timestamp to seconds as ts × num/den; for example, 90000 in a 1/90000 base is 1.0.
double seconds(std::int64_t ts, AVRational base) {
  return static_cast<double>(base.num) / static_cast<double>(base.den) * static_cast<double>(ts);
}

// Decodes the stream's frames and adds their samples, as mono 32-bit floats, to the buckets.
class WaveformReader {
 public:
  // `origin`: the container's start in seconds, the waveform's time 0.
  WaveformReader(AVFormatContext* input, AVCodecContext* codec, int stream, WaveformBuckets* out, double origin)
      : input_(input), codec_(codec), stream_(stream), out_(out),
        base_(input->streams[stream]->time_base), origin_(origin) {}

  // Reads to the end of the file, or until a frame starts at or after `end`.
  Result<void> run(double end) {
    PacketPtr packet = make_packet();
    FramePtr frame = make_frame();
    if (!packet || !frame) return ffmpeg_error(AVERROR(ENOMEM));
    restart_io_limit(*input_);
    for (;;) {
      const int read = av_read_frame(input_, packet.get());
      if (read == AVERROR_EXIT) return ffmpeg_error(kIoTimedOut);  // the time limit, not the end
      if (read < 0) break;
      // Packets of other streams are released and skipped without decoding.
      if (packet->stream_index != stream_) {
        av_packet_unref(packet.get());
        continue;
      }
      const int sent = avcodec_send_packet(codec_, packet.get());
      av_packet_unref(packet.get());
      if (sent < 0) return ffmpeg_error(sent);
      // One packet may give several frames, so frames are drained until the decoder has none ready
      // or reports an error.
      while (avcodec_receive_frame(codec_, frame.get()) >= 0) {
        // A frame without a timestamp is placed at time 0.
        const double time = frame->pts == AV_NOPTS_VALUE ? 0.0 : seconds(frame->pts, base_) - origin_;
        if (time >= end) return {};
        Result<void> added = add(*frame, time);
        av_frame_unref(frame.get());
        if (!added) return added;
      }
    }
    // Frames still held by the decoder are not counted.
    return {};
  }

 private:
  Result<void> add(AVFrame& frame, double time) {
    const int channels = frame.ch_layout.nb_channels;
    // The layout is replaced by the default one for the same channel count, so the resampler gets
    // a standard layout to downmix from.
    av_channel_layout_uninit(&frame.ch_layout);
    av_channel_layout_default(&frame.ch_layout, channels);
    // The resampler is set up once from the first frame's format and rate, and every later frame
    // goes through those settings.
    if (!resampler_) {
      SwrContext* raw = nullptr;
      AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
      int ret = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, frame.sample_rate,
                                    &frame.ch_layout, static_cast<AVSampleFormat>(frame.format),
                                    frame.sample_rate, 0, nullptr);
      // Taken into ownership before the error check, so a context allocated by a failing call is
      // still freed.
      resampler_.reset(raw);
      if (ret < 0) return ffmpeg_error(ret);
      ret = swr_init(resampler_.get());
      if (ret < 0) return ffmpeg_error(ret);
    }
    FramePtr mono = make_frame();
    if (!mono) return ffmpeg_error(AVERROR(ENOMEM));
    mono->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    mono->format = AV_SAMPLE_FMT_FLT;
    mono->sample_rate = frame.sample_rate;
    const int ret = swr_convert_frame(resampler_.get(), mono.get(), &frame);
    if (ret < 0) return ffmpeg_error(ret);
    // The rate is kept at 1 or more to avoid dividing by zero. At 48000 Hz, sample 480 lands 10 ms
    // after the frame's time.
    const double rate = static_cast<double>(std::max(frame.sample_rate, 1));
    const auto* samples = reinterpret_cast<const float*>(mono->data[0]);
    for (int i = 0; i < mono->nb_samples; ++i) {
      out_->add(time + static_cast<double>(i) / rate, samples[i]);
    }
    return {};
  }

  AVFormatContext* input_;
  AVCodecContext* codec_;
  int stream_;
  WaveformBuckets* out_;
  AVRational base_;
  double origin_;
  SwrPtr resampler_;
};

}  // namespace

Result<model::ThumbnailResult> audio_thumbnail(const std::string& path,
                                               std::optional<double> at_seconds,
                                               std::optional<double> duration_seconds) {
  int code = 0;
  FormatPtr input = open_input(path, &code);
  if (!input) return ffmpeg_error(code);
  const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  // The index is also checked against the stream count before streams[index] is read.
  if (index < 0 || static_cast<unsigned>(index) >= input->nb_streams) {
    return fail("no audio stream in file");
  }
  AVStream* stream = input->streams[index];
  CodecPtr codec(avcodec_alloc_context3(nullptr));
  if (!codec) return ffmpeg_error(AVERROR(ENOMEM));
  int ret = avcodec_parameters_to_context(codec.get(), stream->codecpar);
  if (ret < 0) return ffmpeg_error(ret);
  const AVCodec* decoder = avcodec_find_decoder(codec->codec_id);
  if (decoder == nullptr) return ffmpeg_error(AVERROR_DECODER_NOT_FOUND);
  ret = avcodec_open2(codec.get(), decoder, nullptr);
  if (ret < 0) return ffmpeg_error(ret);

  // Times count from the container's start, as the decoders' do (transport streams and files
  // written with a start offset start late): the sound ends where its stream, or else the file,
  // ends from there.
  const double origin = container_start(*input);
  const double total = stream_end(*input, *stream, path);
  // The negated test also rejects a NaN duration.
  if (!(total > 0.0)) return fail("audio stream has no known duration");

  double start = 0.0;
  double end = total;
  // For example, at −2 s for 5 s in a 10 s file gives 0..3. At 12 s for 5 s gives 10..10, an empty
  // span, so nothing is decoded.
  if (at_seconds && duration_seconds && *duration_seconds > 0.0) {
    const double a = std::max(*at_seconds, 0.0);
    start = std::min(a, total);
    end = std::min(total, std::max(a + *duration_seconds, 0.0));
    if (end < start) end = start;
  }
  WaveformBuckets buckets(start, end);
  if (buckets.span() > 0.0) {
    if (start > 0.0) {
      // The target is in microseconds with the container start added back, and it saturates
      // instead of overflowing. A failed seek is ignored, so reading starts wherever the file is.
      // The flush drops decoder state from before the seek.
      const std::int64_t ts = saturating_i64((start + origin) / 0.000001);
      (void)avformat_seek_file(input.get(), -1, std::numeric_limits<std::int64_t>::min(), ts, ts, 0);
      avcodec_flush_buffers(codec.get());
    }
    WaveformReader reader(input.get(), codec.get(), index, &buckets, origin);
    Result<void> read = reader.run(end);
    if (!read) return std::move(read).take_error();
  }
  const std::vector<std::uint8_t> pixels = buckets.draw();
  return model::ThumbnailResult{kWaveformWidth, kWaveformHeight, base64_encode(pixels)};
}

}  // namespace velto::media
