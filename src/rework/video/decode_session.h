#pragma once
// The packet and decode loop that the video and the audio decoder share: one opened input, one
// opened decoder for one of its streams, the seek, and the search for the first frame at or after
// a target time. Used by one thread at a time (the owning decoder's mutex serialises calls).

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>

#include "base/result.h"
#include "rework/video/ffmpeg_handles.h"

namespace velto::media {

class DecodeSession {
 public:
  DecodeSession(FormatPtr input, CodecPtr codec, int stream_index);

  enum class Outcome { Frame, Cancelled, EndOfStream };

  // Times here are on the file's own time axis: 0 is the container's start (the earliest first
  // timestamp of its streams), so a stream that starts later keeps its offset from the others.
  // Seeks the whole file to a point at or before t seconds and empties the decoder; a negative t
  // means the file's start. The seek's own result is ignored: decoding goes on from wherever the
  // demuxer now stands. The seek and each decode_to are operations of their own for the input's
  // time limit (file_io.h).
  // `clean_by`: where a stream that starts decoding only at a clean start (see starts_cleanly)
  // gives up looking for one: a packet timed later while none has come ends decode_to with
  // EndOfStream, so that its caller can seek further back without reading to the file's end.
  void seek(double t, double clean_by = std::numeric_limits<double>::infinity());

  // Takes another decoder for the same stream in place of the current one; decoding goes on from
  // the next seek.
  void replace_codec(CodecPtr codec);

  // Reads and decodes until the first frame whose time + 1 ms is at or after t, which lands in
  // *out. Frames the decoder already holds (from packets sent by earlier calls) are taken before
  // a further packet is read. `cancel` (may be empty) is asked before each packet; when it answers
  // true the packet is dropped and Cancelled comes back. At the end of the input the decoder is
  // drained; the flush is sent once per drain, so frames still held after an earlier drained
  // frame come out on later calls. A drain that yields nothing gives EndOfStream. Failure:
  // FFmpeg's error text, or "timed out reading the file" when reading outlasts the time limit.
  Result<Outcome> decode_to(double t, const std::function<bool()>& cancel, FramePtr* out);

  // A frame's time in seconds from the container's start: its best-effort timestamp (its
  // presentation timestamp where one exists) times the stream's time base, less the start; the
  // start itself without any timestamp. A picture that comes without
  // a presentation timestamp (H.264 with B-frames in AVI, whose packets carry decode timestamps
  // only) is timed by the decode timestamp of the packet that pushed it out less the decoder's
  // reorder delay (has_b_frames frames at the stream's average rate), so the n-th picture gets
  // the n-th frame's time. Frames that the decoder hands out without any timestamp after timed
  // ones (the drain of such a file) are given the previous frame's timestamp plus the spacing
  // seen between frames, so that the last pictures stay reachable.
  double frame_time(const AVFrame& frame) const;

  AVFormatContext* input() const { return input_.get(); }
  AVCodecContext* codec() const { return codec_.get(); }
  AVStream* stream() const { return input_->streams[stream_index_]; }
  int stream_index() const { return stream_index_; }
  AVRational time_base() const { return time_base_; }
  // The container's start in seconds on the streams' timestamp axis; 0 when the file does not say.
  double origin() const { return origin_; }

 private:
  // Receives frames until one reaches t. Null when the decoder wants input or has ended.
  FramePtr receive_frame_at(double t);
  // One frame from the decoder, timed; null when it gives none, with FFmpeg's code in `code`.
  FramePtr receive_decoded(int& code);
  // The next decoded frame, timed: the oldest held back in `waiting_`, else one from the decoder.
  // Null when the decoder wants input or has ended.
  FramePtr next_frame();
  // Sends a packet (null: the flush). A frame-threaded decoder refuses input (EAGAIN) while it
  // holds finished frames; those are read into `waiting_` and the packet is sent again.
  int send(const AVPacket* packet);
  void assign_timestamp(AVFrame& frame);
  // Whether a packet may start decoding after a seek: always, except in H.264 and HEVC carried as
  // start-code streams (MPEG-TS, raw files), whose demuxers take any packet for a key frame; there
  // only a picture every later one can be decoded from (an IDR, CRA or BLA picture, or one with a
  // recovery point) starts.
  bool starts_cleanly(const AVPacket& packet) const;
  // The decoder's reorder delay in stream time-base units; 0 without a known average rate.
  std::int64_t reorder_delay() const;

  FormatPtr input_;
  CodecPtr codec_;
  int stream_index_ = -1;
  AVRational time_base_{0, 1};
  PacketPtr packet_;
  FramePtr received_;
  // Frames read from the decoder so that it would take more input, oldest first; they come
  // before anything the decoder gives later.
  std::deque<FramePtr> waiting_;
  bool draining_ = false;  // the flush was sent and the decoder has not yet reported its end
  bool start_codes_ = false;  // H.264 or HEVC in start-code form
  bool awaiting_clean_start_ = false;  // packets are dropped until one that starts cleanly
  double clean_by_ = 0.0;
  double origin_ = 0.0;
  std::int64_t last_ts_ = AV_NOPTS_VALUE;  // of the last frame received since the last seek
  std::int64_t last_step_ = 0;             // spacing of the last two timed frames
};

// A deep copy of a frame: new buffers with the same format, size and properties. Null when
// memory runs out. Video and audio frames alike.
FramePtr deep_copy(const AVFrame& frame);

}  // namespace velto::media
