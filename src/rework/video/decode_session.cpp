#include "rework/video/decode_session.h"

#include <limits>

#include "rework/video/ffmpeg_error.h"
#include "rework/video/file_io.h"
#include "rework/video/saturate.h"

namespace velto::media {

DecodeSession::DecodeSession(FormatPtr input, CodecPtr codec, int stream_index)
    : input_(std::move(input)),
      codec_(std::move(codec)),
      stream_index_(stream_index),
      time_base_(input_->streams[stream_index]->time_base),
      packet_(make_packet()),
      received_(make_frame()) {}

void DecodeSession::seek(double t) {
  restart_io_limit(*input_);
  const std::int64_t ts = saturating_i64(t / 0.000001);
  (void)avformat_seek_file(input_.get(), -1, std::numeric_limits<std::int64_t>::min(), ts, ts, 0);
  avcodec_flush_buffers(codec_.get());
  draining_ = false;
  last_ts_ = AV_NOPTS_VALUE;
  last_step_ = 0;
}

std::int64_t DecodeSession::reorder_delay() const {
  const AVRational rate = input_->streams[stream_index_]->avg_frame_rate;
  if (codec_->has_b_frames <= 0 || rate.num <= 0 || rate.den <= 0) return 0;
  return av_rescale_q(codec_->has_b_frames, av_inv_q(rate), time_base_);
}

void DecodeSession::assign_timestamp(AVFrame& frame) {
  std::int64_t ts = frame.best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) {
    ts = frame.pts;
  } else if (frame.pts == AV_NOPTS_VALUE) {
    // Without a presentation timestamp the best-effort one is the decode timestamp of the packet
    // that pushed the picture out, which trails the picture by the decoder's reorder delay.
    ts -= reorder_delay();
  }
  if (ts == AV_NOPTS_VALUE && last_ts_ != AV_NOPTS_VALUE && last_step_ > 0) {
    ts = last_ts_ + last_step_;
  }
  if (ts == AV_NOPTS_VALUE) return;
  if (last_ts_ != AV_NOPTS_VALUE && ts > last_ts_) last_step_ = ts - last_ts_;
  last_ts_ = ts;
  frame.best_effort_timestamp = ts;
}

double DecodeSession::frame_time(const AVFrame& frame) const {
  std::int64_t pts = frame.best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = frame.pts;
  if (pts == AV_NOPTS_VALUE) pts = 0;
  const double base = static_cast<double>(time_base_.num) / static_cast<double>(time_base_.den);
  return base * static_cast<double>(pts);
}

FramePtr DecodeSession::receive_frame_at(double t) {
  for (;;) {
    const int ret = avcodec_receive_frame(codec_.get(), received_.get());
    if (ret < 0) {
      if (ret == AVERROR_EOF) draining_ = false;  // fully drained: a later flush reports the end
      return nullptr;
    }
    assign_timestamp(*received_);
    // A NaN target compares false and never matches.
    if (frame_time(*received_) + 0.001 >= t) {
      FramePtr taken(av_frame_alloc());
      if (!taken) return nullptr;
      av_frame_move_ref(taken.get(), received_.get());
      return taken;
    }
    av_frame_unref(received_.get());
  }
}

Result<DecodeSession::Outcome> DecodeSession::decode_to(double t,
                                                         const std::function<bool()>& cancel,
                                                         FramePtr* out) {
  if (!packet_ || !received_) return ffmpeg_error(AVERROR(ENOMEM));
  restart_io_limit(*input_);
  for (;;) {
    const int read = av_read_frame(input_.get(), packet_.get());
    if (read == AVERROR_EXIT) return ffmpeg_error(kIoTimedOut);  // the time limit, not the end
    if (read < 0) break;  // no more packets
    if (cancel && cancel()) {
      av_packet_unref(packet_.get());
      return Outcome::Cancelled;
    }
    if (packet_->stream_index != stream_index_) {
      av_packet_unref(packet_.get());
      continue;
    }
    const int sent = avcodec_send_packet(codec_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (sent < 0) return ffmpeg_error(sent);
    if (FramePtr frame = receive_frame_at(t)) {
      *out = std::move(frame);
      return Outcome::Frame;
    }
  }
  if (!draining_) {
    const int flushed = avcodec_send_packet(codec_.get(), nullptr);
    if (flushed < 0) return ffmpeg_error(flushed);
    draining_ = true;
  }
  if (FramePtr frame = receive_frame_at(t)) {
    *out = std::move(frame);
    return Outcome::Frame;
  }
  return Outcome::EndOfStream;
}

FramePtr deep_copy(const AVFrame& frame) {
  FramePtr copy(av_frame_alloc());
  if (!copy) return nullptr;
  copy->format = frame.format;
  copy->width = frame.width;
  copy->height = frame.height;
  copy->nb_samples = frame.nb_samples;
  copy->sample_rate = frame.sample_rate;
  if (av_channel_layout_copy(&copy->ch_layout, &frame.ch_layout) < 0) return nullptr;
  if (av_frame_get_buffer(copy.get(), 0) < 0) return nullptr;
  if (av_frame_copy(copy.get(), &frame) < 0) return nullptr;
  if (av_frame_copy_props(copy.get(), &frame) < 0) return nullptr;
  return copy;
}

}  // namespace velto::media
