#include "rework/video/video_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <thread>

#include "rework/video/display_orientation.h"
#include "rework/video/ffmpeg_error.h"
#include "rework/video/hw_device.h"
#include "rework/video/media_span.h"
#include "runtime/job_stop.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace velto::media {
namespace {

// Chooses the hardware pixel format of the shared device when the decoder offers it, else
// FFmpeg's default choice (a software format).
AVPixelFormat pick_hw_format(AVCodecContext* ctx, const AVPixelFormat* formats) {
  const AVHWDeviceType type = hw_device_type();
  for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(*f);
    if (desc == nullptr || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL) == 0) continue;
    for (int i = 0;; ++i) {
      const AVCodecHWConfig* config = avcodec_get_hw_config(ctx->codec, i);
      if (config == nullptr) break;
      if (config->device_type == type && config->pix_fmt == *f &&
          (config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) != 0) {
        return *f;
      }
    }
  }
  return avcodec_default_get_format(ctx, formats);
}

// Whether the shared device has a decoder for the codec.
bool device_decodes(const AVCodec& codec) {
  const AVHWDeviceType type = hw_device_type();
  for (int i = 0;; ++i) {
    const AVCodecHWConfig* config = avcodec_get_hw_config(&codec, i);
    if (config == nullptr) return false;
    if (config->device_type == type && (config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) != 0) {
      return true;
    }
  }
}

// Image demuxers deliver one picture per file.
bool is_image_format(const AVInputFormat& format) {
  const std::string_view name = format.name;
  return name == "image2" ||
         (name.size() > 5 && name.substr(name.size() - 5) == "_pipe");
}

// A GIF may hold one picture or an animation; count its pictures (up to two) on a separate input
// so that the decoder's own position stays at the start.
bool is_single_picture(const std::string& path, int stream_index) {
  int code = 0;
  FormatPtr probe = open_input(path, &code);
  PacketPtr packet = make_packet();
  if (!probe || !packet) return false;
  int pictures = 0;
  while (pictures < 2 && av_read_frame(probe.get(), packet.get()) >= 0) {
    if (packet->stream_index == stream_index) ++pictures;
    av_packet_unref(packet.get());
  }
  return pictures == 1;
}

bool is_still_stream(const std::string& path, const AVFormatContext& input, const AVStream& stream) {
  if ((stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) return true;
  if (input.iformat == nullptr) return false;
  if (is_image_format(*input.iformat)) return true;
  if (std::strcmp(input.iformat->name, "gif") == 0) return is_single_picture(path, stream.index);
  return false;
}

// Threads per software decoder: half the cores (several decoders run side by side during
// playback), between 2 and 8.
int decoder_threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores / 2, 2U, 8U));
}

// Where the stream's first frame lies from the container's start; 0 when the file does not say.
double stream_start(const AVStream& stream, double origin) {
  const AVRational base = stream.time_base;
  if (stream.start_time == AV_NOPTS_VALUE || base.den == 0) return 0.0;
  return static_cast<double>(stream.start_time) * static_cast<double>(base.num) / static_cast<double>(base.den) -
         origin;
}

// The rate of the decoder's frame indexes: the average frame rate, or the stream's base rate
// when that is clearly higher. A clip that dropped frames and kept the rest at their own times
// (phones, screen recordings) averages fewer frames per second than it shows; its pictures lie on
// the base rate's grid, never on the average's.
double index_rate(const AVStream& stream) {
  const double average = stream_rate(stream);
  const AVRational base = stream.r_frame_rate;
  if (base.num <= 0 || base.den <= 0) return average;
  const double real = static_cast<double>(base.num) / static_cast<double>(base.den);
  // Interlaced streams give their field rate, twice their frame rate, as the base rate.
  const bool field_rate = std::abs(real - 2.0 * average) < 1e-6 * real;
  return average > 0.0 && real > average * 1.01 && real <= 1000.0 && !field_rate ? real : average;
}

// VELTO_TRACE_DECODES=1 writes a line to standard error for each decoder opened, each seek and
// each decode given up because the program quits.
bool trace_decodes() {
  static const bool enabled = [] {
    const char* value = std::getenv("VELTO_TRACE_DECODES");
    return value != nullptr && value[0] == '1';
  }();
  return enabled;
}

}  // namespace

const char* const kDecodeStopped = "decoding stopped: the program is quitting";

double stream_rate(const AVStream& stream) {
  const AVRational r = stream.avg_frame_rate;
  if (r.den == 0) return 30.0;
  return static_cast<double>(r.num) / static_cast<double>(r.den);
}

Result<CodecPtr> open_decoder_context(const AVStream* stream, int threads, DeviceOffer offer) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) return fail("no decoder found for this codec");
  if (codec->type != AVMEDIA_TYPE_VIDEO) return ffmpeg_error(AVERROR(EINVAL));
  CodecPtr ctx(avcodec_alloc_context3(nullptr));
  if (!ctx) return ffmpeg_error(AVERROR(ENOMEM));
  int ret = avcodec_parameters_to_context(ctx.get(), stream->codecpar);
  if (ret < 0) return ffmpeg_error(ret);
  AVBufferRef* device = offer == DeviceOffer::Never ? nullptr : shared_hw_device();
  if (device != nullptr && (offer == DeviceOffer::Always || device_decodes(*codec))) {
    // Hardware decoding runs on one thread. A stream the device refuses once decoding starts comes
    // out in software from this context; the decoder then reopens it (VideoDecoder).
    ctx->hw_device_ctx = av_buffer_ref(device);
    if (ctx->hw_device_ctx == nullptr) return ffmpeg_error(AVERROR(ENOMEM));
    ctx->get_format = pick_hw_format;
  } else {
    // Software decoding of a 1080p stream on one thread is slower than real time for a few tracks
    // at once. Frame threads give the same pictures in the same order, a few frames later. FFmpeg
    // takes the thread count only when the decoder opens.
    ctx->thread_count = threads > 0 ? threads : decoder_threads();
    ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  }
  ret = avcodec_open2(ctx.get(), codec, nullptr);
  if (ret < 0) return ffmpeg_error(ret);
  return ctx;
}

VideoDecoder::VideoDecoder(DecodeSession session, double rate, double end, bool still, int threads)
    : session_(std::move(session)),
      rate_(rate),
      end_(end),
      still_(still),
      start_(stream_start(*session_.stream(), session_.origin())),
      threads_(threads),
      orientation_(stream_orientation(*session_.stream())) {}

Result<VideoDecoder> VideoDecoder::open(const std::string& path, int threads, DeviceOffer offer) {
  // Taken before the file is read: a change made while it opens shows as one later.
  std::optional<FileState> state = file_state(path);
  int code = 0;
  FormatPtr input = open_input(path, &code);
  if (!input) return ffmpeg_error(code);
  const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) return fail("no video stream in file");
  AVStream* stream = input->streams[index];
  const double rate = index_rate(*stream);
  const bool still = is_still_stream(path, *input, *stream);
  const double end = stream_end(*input, *stream, path);
  if (trace_decodes()) std::fprintf(stderr, "video decode: opened %s, its end at %.3fs\n", path.c_str(), end);
  Result<CodecPtr> codec = open_decoder_context(stream, threads, offer);
  if (!codec) return std::move(codec).take_error();
  VideoDecoder decoder(DecodeSession(std::move(input), std::move(*codec), index), rate, end, still, threads);
  decoder.path_ = path;
  decoder.offer_ = offer;
  decoder.opened_as_ = state;
  if (state) decoder.opened_head_ = head_fingerprint(path, static_cast<std::uint64_t>(state->size));
  return decoder;
}

Result<FramePtr> VideoDecoder::get_at(std::int64_t index) {
  static const std::function<bool()> never;
  std::optional<Result<FramePtr>> frame = get_at_cancellable(index, never);
  if (!frame) return fail(kDecodeStopped);
  return std::move(*frame);
}

double VideoDecoder::shown_limit(double t) const {
  const double early = rate_ > 0.0 && std::isfinite(rate_) ? 0.5 / rate_ : 0.0;
  return t + early + 0.001 + 1e-9;  // and a little for the rounding of times
}

bool VideoDecoder::seeks_for(double t, double limit) const {
  const double reach = ahead_ ? ahead_time_ : last_time_;
  return !has_decoded_ || position_lost_ || limit < last_time_ || t - reach > 1.0;
}

std::optional<double> VideoDecoder::distance_to(std::int64_t index) const {
  if (cached_ && (index == last_index_ || still_)) return 0.0;
  if (still_) return std::nullopt;
  const double t = static_cast<double>(index) / rate_;
  if (!std::isfinite(t)) return std::nullopt;
  const double limit = shown_limit(t);
  if (seeks_for(t, limit)) return std::nullopt;
  return std::max(t - last_time_, 0.0);
}

std::optional<Result<FramePtr>> VideoDecoder::get_at_cancellable(
    std::int64_t index, const std::function<bool()>& cancel) {
  return decode_at(index, cancel, true);
}

std::optional<Result<FramePtr>> VideoDecoder::past_end(std::int64_t index, const std::function<bool()>& cancel,
                                                       bool may_reopen) {
  // The end was read when the file opened: a file still being written then has grown since.
  if (may_reopen && reopen_if_changed()) return decode_at(index, cancel, false);
  return Result<FramePtr>(fail("reached end of stream before frame " + std::to_string(index)));
}

bool VideoDecoder::reopen_if_changed() {
  if (path_.empty() || !opened_as_) return false;
  const std::optional<FileState> now = file_state(path_);
  if (!now || *now == *opened_as_) return false;
  return reopen(*now);
}

std::optional<FileState> VideoDecoder::replaced_by() {
  if (path_.empty() || !opened_as_) return std::nullopt;
  const std::optional<FileState> now = file_state(path_);
  if (!now || *now == *opened_as_ || now == grown_as_ || now == unopened_as_) return std::nullopt;
  const bool grew = now->device == opened_as_->device && now->inode == opened_as_->inode &&
                    now->size > opened_as_->size;
  if (grew && opened_head_ &&
      head_fingerprint(path_, static_cast<std::uint64_t>(opened_as_->size)) == opened_head_) {
    grown_as_ = now;
    return std::nullopt;
  }
  return now;
}

bool VideoDecoder::reopen(const FileState& now) {
  Result<VideoDecoder> reopened = open(path_, threads_, offer_);
  if (trace_decodes()) {
    std::fprintf(stderr, "video decode: %s changed since it was opened; %s\n", path_.c_str(),
                 reopened ? "opened again" : reopened.error().c_str());
  }
  if (!reopened) {
    unopened_as_ = now;
    return false;
  }
  *this = std::move(*reopened);
  return true;
}

std::optional<Result<FramePtr>> VideoDecoder::decode_at(std::int64_t index, const std::function<bool()>& cancel,
                                                        bool may_reopen) {
  // Another file in the path's place, or the file rewritten: none of the pictures known so far are
  // its pictures.
  if (may_reopen) {
    if (const std::optional<FileState> now = replaced_by(); now && reopen(*now)) return decode_at(index, cancel, false);
  }
  // A still picture answers every index from its one decoded frame.
  if (cached_ && (index == last_index_ || still_)) return answer_again(index);
  // A decode on the blocking pool also gives up once the program quits.
  const std::function<bool()> give_up = [&cancel, index] {
    if (cancel && cancel()) return true;
    if (!blocking_pool_stopping()) return false;
    if (trace_decodes()) std::fprintf(stderr, "video decode: stopped at shutdown before frame %lld\n", static_cast<long long>(index));
    return true;
  };
  if (give_up()) return std::nullopt;

  if (still_) {
    Result<FramePtr> picture = decode_still(index);
    if (!picture) return picture;
    const double time = session_.frame_time(**picture);
    return remember(index, time, std::move(*picture));
  }

  // The picture shown at t: the last one whose time is at or before it, or one that comes up to
  // half a frame (and 1 ms) after it, so that a picture is taken at its own index.
  const double t = static_cast<double>(index) / rate_;
  if (!std::isfinite(t)) return Result<FramePtr>(fail("reached end of stream before frame " + std::to_string(index)));
  if (end_ > 0.0 && !(t < end_)) return past_end(index, cancel, may_reopen);
  const double limit = shown_limit(t);
  // Inside a gap, and between a picture and the next, the cached picture stands.
  if (cached_ && !position_lost_ && last_time_ <= limit && (ahead_ ? ahead_time_ > limit : at_end_)) {
    return answer_again(index);
  }
  bool sought = seeks_for(t, limit);
  // At the stream's start, aim well before it: a transport stream's seek to its very first
  // timestamp can land after its first picture.
  double aimed = t > start_ ? t : start_ - 1.0;
  // While a seek further back remains, a transport stream's search for a clean start gives up
  // past t (not at the file's end).
  const auto clean_by = [&] { return aimed > start_ ? t : std::numeric_limits<double>::infinity(); };
  if (sought) seek(index, aimed, clean_by());

  // Until this call ends with a frame, the input and the decoder stand somewhere other than just
  // after the last frame handed out: a cancelled call has read packets (and maybe a seek) and
  // dropped them, a failed one has stopped in the middle or at the end. Decoding on from there
  // would give a picture missing its references or the end of the file, so the next call seeks.
  position_lost_ = true;
  FramePtr best;  // the latest picture at or before the limit, once past the cached one
  double best_time = 0.0;
  for (;;) {
    FramePtr picture;
    double time = 0.0;
    if (ahead_) {
      picture = std::move(ahead_);
      time = ahead_time_;
    } else if (!at_end_) {
      Result<DecodeSession::Outcome> outcome =
          session_.decode_to(-std::numeric_limits<double>::infinity(), give_up, &picture);
      if (!outcome) return Result<FramePtr>(std::move(outcome).take_error());
      if (*outcome == DecodeSession::Outcome::Cancelled) return std::nullopt;
      if (*outcome == DecodeSession::Outcome::EndOfStream) at_end_ = true;
      if (picture && device_refused(*picture)) {
        // Nothing has been handed out from this decode: start the request again in software.
        Result<void> reopened = decode_in_software();
        if (!reopened) return Result<FramePtr>(std::move(reopened).take_error());
        return decode_at(index, cancel, may_reopen);
      }
      if (picture) time = session_.frame_time(*picture);
    }
    if (picture && time <= limit) {
      best = std::move(picture);
      best_time = time;
      // A picture at (or within 1 ms of) the time asked for is the one shown: pictures lie at
      // least a frame at the index rate apart, so the next comes after the limit.
      if (time + 0.001 >= t) break;
      continue;
    }
    const bool found = best || (!sought && cached_);
    // A seek that found nothing at or before t landed on a picture shown after it (an open GOP's
    // key frame, or the first clean start of a transport stream past t) or found no picture at
    // all before the end: aim further back, until the seek reaches the stream's start.
    if (!found && sought && aimed > start_) {
      aimed = t - 2.0 * std::max(t - aimed, 0.5);
      if (aimed <= start_) aimed = start_ - 1.0;
      seek(index, aimed, clean_by());
      continue;
    }
    if (picture) {
      ahead_ = std::move(picture);
      ahead_time_ = time;
    }
    if (!found) {
      // Before the stream's first picture: the first one stands in for it.
      if (!ahead_) return past_end(index, cancel, may_reopen);
      best = std::move(ahead_);
      best_time = ahead_time_;
      ahead_.reset();
    }
    break;
  }
  if (!best) {
    position_lost_ = false;
    return answer_again(index);
  }
  Result<FramePtr> system = to_system_memory(std::move(best));
  if (!system) return system;
  Result<FramePtr> handed = remember(index, best_time, std::move(*system));
  if (handed) position_lost_ = false;
  return handed;
}

std::optional<Result<FramePtr>> VideoDecoder::answer_again(std::int64_t index) {
  last_index_ = index;
  FramePtr again(av_frame_clone(cached_.get()));
  if (!again) return Result<FramePtr>(ffmpeg_error(AVERROR(ENOMEM)));
  return Result<FramePtr>(std::move(again));
}

void VideoDecoder::seek(std::int64_t index, double seconds, double clean_by) {
  if (trace_decodes()) std::fprintf(stderr, "video decode: seeking to %.3fs for frame %lld\n", seconds, static_cast<long long>(index));
  session_.seek(seconds, clean_by);
  ahead_.reset();
  at_end_ = false;
}

Result<FramePtr> VideoDecoder::remember(std::int64_t index, double time, FramePtr frame) {
  // Decoded pictures are reference-counted and never written again once handed out: the cache
  // and the caller share the buffers.
  FramePtr handed(av_frame_clone(frame.get()));
  if (!handed) return ffmpeg_error(AVERROR(ENOMEM));
  has_decoded_ = true;
  last_time_ = time;
  cached_ = std::move(frame);
  last_index_ = index;
  return handed;
}

Result<FramePtr> VideoDecoder::to_system_memory(FramePtr frame) {
  if (frame->hw_frames_ctx == nullptr) return frame;
  FramePtr soft = make_frame();
  if (!soft) return ffmpeg_error(AVERROR(ENOMEM));
  const int ret = av_hwframe_transfer_data(soft.get(), frame.get(), 0);
  if (ret < 0) return fail("hardware frame transfer failed (" + std::to_string(ret) + ")");
  soft->pts = frame->pts;
  soft->best_effort_timestamp = frame->best_effort_timestamp;
  return soft;
}

bool VideoDecoder::device_refused(const AVFrame& picture) const {
  return session_.codec()->hw_device_ctx != nullptr && picture.hw_frames_ctx == nullptr;
}

Result<void> VideoDecoder::decode_in_software() {
  Result<CodecPtr> codec = open_decoder_context(session_.stream(), threads_, DeviceOffer::Never);
  if (!codec) return std::move(codec).take_error();
  session_.replace_codec(std::move(*codec));
  offer_ = DeviceOffer::Never;
  ahead_.reset();
  at_end_ = false;
  position_lost_ = true;
  return {};
}

Result<FramePtr> VideoDecoder::decode_still(std::int64_t index) {
  const std::string no_picture = "reached end of stream before frame " + std::to_string(index);
  // Runs until the picture has been decoded once; later requests are answered from the cache.
  if (still_attempted_) session_.seek(0.0);
  still_attempted_ = true;
  AVStream* stream = session_.stream();
  FramePtr frame;
  if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0 && stream->attached_pic.size > 0) {
    int ret = avcodec_send_packet(session_.codec(), &stream->attached_pic);
    if (ret < 0) return ffmpeg_error(ret);
    ret = avcodec_send_packet(session_.codec(), nullptr);
    if (ret < 0) return ffmpeg_error(ret);
    frame = make_frame();
    if (!frame) return ffmpeg_error(AVERROR(ENOMEM));
    ret = avcodec_receive_frame(session_.codec(), frame.get());
    avcodec_flush_buffers(session_.codec());
    if (ret < 0) return fail(no_picture);
  } else {
    static const std::function<bool()> never;
    Result<DecodeSession::Outcome> outcome =
        session_.decode_to(-std::numeric_limits<double>::infinity(), never, &frame);
    if (!outcome) return std::move(outcome).take_error();
    if (*outcome != DecodeSession::Outcome::Frame) {
      return fail(no_picture);
    }
  }
  return to_system_memory(std::move(frame));
}

}  // namespace velto::media
