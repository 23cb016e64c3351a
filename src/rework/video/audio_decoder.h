#pragma once
// Decodes a media file's best audio stream into frames addressed by time in seconds, with the
// same seek rule as the video decoder: forward up to 1 s decodes on, anything else seeks, and
// exactly the same time as the previous request is answered from the cached frame. Times count
// from the container's start, as the video decoder's do, and the frames' timestamps are moved
// onto that axis. Frames come with FFmpeg's default channel layout for their channel count. No
// hardware device.
//
// All calls block; one thread at a time (the owner's mutex).

#include <string>

#include "base/result.h"
#include "rework/video/decode_session.h"
#include "rework/video/ffmpeg_handles.h"

namespace velto::media {

class AudioDecoder {
 public:
  AudioDecoder(AudioDecoder&&) noexcept = default;
  AudioDecoder& operator=(AudioDecoder&&) noexcept = default;

  // Failures: FFmpeg's error text (including its decoder-not-found text), "no audio stream in
  // file".
  static Result<AudioDecoder> open(const std::string& path);

  // The first frame at or after t seconds, an owned deep copy. Before the stream's first sample
  // (a stream that starts after the others) it is silence from t up to that sample, at most a
  // second of it, in the stream's own format; the first frame follows. Errors: FFmpeg's error
  // text, "reached end of stream before {t}s" with t printed with three decimals.
  Result<FramePtr> audio_frame_at(double t);

  AVRational time_base() const { return session_.time_base(); }
  const AVCodecContext& codec() const { return *session_.codec(); }

 private:
  explicit AudioDecoder(DecodeSession session);

  DecodeSession session_;
  bool has_decoded_ = false;
  double last_time_ = 0.0;
  double last_request_ = 0.0;
  FramePtr cached_;
  FramePtr held_;  // the stream's first frame, decoded while silence before it was handed out
  double first_ = 0.0;  // where the stream's first sample lies
};

}  // namespace velto::media
