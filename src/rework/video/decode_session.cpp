#include "rework/video/decode_session.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "rework/video/ffmpeg_error.h"
#include "rework/video/file_io.h"
#include "rework/video/media_span.h"
#include "rework/video/saturate.h"

namespace velto::media {

DecodeSession::DecodeSession(FormatPtr input, CodecPtr codec, int stream_index)
    : input_(std::move(input)),
      codec_(std::move(codec)),
      stream_index_(stream_index),
      time_base_(input_->streams[stream_index]->time_base),
      packet_(make_packet()),
      received_(make_frame()) {
  origin_ = container_start(*input_);
  const AVCodecParameters& params = *input_->streams[stream_index]->codecpar;
  // avcC and hvcC extradata start with their version byte 1; start-code streams carry none or
  // start with a start code.
  start_codes_ = (params.codec_id == AV_CODEC_ID_H264 || params.codec_id == AV_CODEC_ID_HEVC) &&
                 (params.extradata_size == 0 || params.extradata[0] == 0);
}

namespace {

// The NAL units of a start-code packet, each handed to `visit` from its header byte on; stops
// when `visit` answers true, and answers whether it did.
template <class Visit>
bool any_nal_unit(const std::uint8_t* data, int size, Visit visit) {
  for (int i = 0; i + 3 < size; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    const int at = i + 3;
    if (visit(data + at, size - at)) return true;
    i = at - 1;
  }
  return false;
}

}  // namespace

bool DecodeSession::starts_cleanly(const AVPacket& packet) const {
  if (!start_codes_) return true;
  if (codec_->codec_id == AV_CODEC_ID_HEVC) {
    return any_nal_unit(packet.data, packet.size, [](const std::uint8_t* nal, int) {
      const int type = (nal[0] >> 1) & 0x3f;
      return type >= 16 && type <= 21;  // BLA, IDR, CRA
    });
  }
  return any_nal_unit(packet.data, packet.size, [](const std::uint8_t* nal, int left) {
    const int type = nal[0] & 0x1f;
    if (type == 5) return true;  // IDR
    return type == 6 && left > 1 && nal[1] == 6;  // SEI whose first message is a recovery point
  });
}

void DecodeSession::seek(double t, double clean_by) {
  restart_io_limit(*input_);
  if (t < 0.0 && input_->iformat != nullptr && (input_->iformat->flags & AVFMT_TS_DISCONT) != 0) {
    // Before the start of a transport or program stream: its first byte. A seek by time to its
    // very first timestamp can land after its first picture.
    (void)avformat_seek_file(input_.get(), -1, std::numeric_limits<std::int64_t>::min(), 0, 0, AVSEEK_FLAG_BYTE);
  } else {
    const std::int64_t ts = saturating_i64((std::max(t, 0.0) + origin_) / 0.000001);
    (void)avformat_seek_file(input_.get(), -1, std::numeric_limits<std::int64_t>::min(), ts, ts, 0);
  }
  avcodec_flush_buffers(codec_.get());
  waiting_.clear();
  draining_ = false;
  awaiting_clean_start_ = start_codes_;
  clean_by_ = clean_by;
  last_ts_ = AV_NOPTS_VALUE;
  last_step_ = 0;
}

void DecodeSession::replace_codec(CodecPtr codec) {
  codec_ = std::move(codec);
  waiting_.clear();
  draining_ = false;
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
  if (pts == AV_NOPTS_VALUE) return 0.0;
  const double base = static_cast<double>(time_base_.num) / static_cast<double>(time_base_.den);
  return base * static_cast<double>(pts) - origin_;
}

FramePtr DecodeSession::receive_decoded(int& code) {
  code = avcodec_receive_frame(codec_.get(), received_.get());
  if (code < 0) return nullptr;
  assign_timestamp(*received_);
  FramePtr frame(av_frame_alloc());
  if (!frame) {
    av_frame_unref(received_.get());
    code = AVERROR(ENOMEM);
    return nullptr;
  }
  av_frame_move_ref(frame.get(), received_.get());
  return frame;
}

FramePtr DecodeSession::next_frame() {
  if (!waiting_.empty()) {
    FramePtr frame = std::move(waiting_.front());
    waiting_.pop_front();
    return frame;
  }
  int code = 0;
  FramePtr frame = receive_decoded(code);
  if (code == AVERROR_EOF) draining_ = false;  // fully drained: a later flush reports the end
  return frame;
}

FramePtr DecodeSession::receive_frame_at(double t) {
  for (;;) {
    FramePtr frame = next_frame();
    if (!frame) return nullptr;
    const double time = frame_time(*frame);
    // A NaN target compares false and never matches.
    if (time + 0.001 >= t) return frame;
  }
}

int DecodeSession::send(const AVPacket* packet) {
  const int sent = avcodec_send_packet(codec_.get(), packet);
  if (sent != AVERROR(EAGAIN)) return sent;
  int code = 0;
  while (FramePtr frame = receive_decoded(code)) waiting_.push_back(std::move(frame));
  if (code == AVERROR(ENOMEM)) return code;
  return avcodec_send_packet(codec_.get(), packet);
}

Result<DecodeSession::Outcome> DecodeSession::decode_to(double t,
                                                         const std::function<bool()>& cancel,
                                                         FramePtr* out) {
  if (!packet_ || !received_) return ffmpeg_error(AVERROR(ENOMEM));
  restart_io_limit(*input_);
  for (;;) {
    // What the decoder already holds comes first; it takes a packet once it has given it out.
    const bool draining = draining_;
    if (FramePtr frame = receive_frame_at(t)) {
      *out = std::move(frame);
      return Outcome::Frame;
    }
    if (draining && !draining_) return Outcome::EndOfStream;  // the drain has just ended
    const int read = av_read_frame(input_.get(), packet_.get());
    if (read == AVERROR_EXIT) return ffmpeg_error(kIoTimedOut);  // the time limit, not the end
    if (read < 0) break;  // no more packets
    if (cancel && cancel()) {
      av_packet_unref(packet_.get());
      return Outcome::Cancelled;
    }
    if (packet_->stream_index != stream_index_ || (awaiting_clean_start_ && !starts_cleanly(*packet_))) {
      const std::int64_t ts = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : packet_->pts;
      const bool given_up = packet_->stream_index == stream_index_ && ts != AV_NOPTS_VALUE &&
                            static_cast<double>(ts) * av_q2d(time_base_) - origin_ > clean_by_;
      av_packet_unref(packet_.get());
      if (given_up) return Outcome::EndOfStream;
      continue;
    }
    awaiting_clean_start_ = false;
    const int sent = send(packet_.get());
    av_packet_unref(packet_.get());
    if (sent < 0) return ffmpeg_error(sent);
  }
  if (!draining_) {
    const int flushed = send(nullptr);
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
