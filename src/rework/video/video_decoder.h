#pragma once
// Decodes a media file's best video stream into frames addressed by frame index, where index i
// means i / rate seconds in the file, counted from the container's start (its earliest
// timestamp: transport streams, camera files and files with a start offset begin later than 0).
// The frame at an index is the picture shown then: the last one whose time is at or before it,
// or one up to half a frame (and 1 ms) after it. Stepping forward (up to 1 s ahead of the last
// decoded frame) decodes on without a seek; a jump back or further ahead seeks. A repeated index,
// and any index whose picture is the cached one (inside a gap of a clip that dropped frames),
// is answered from the cached frame. Still pictures (image files, attached cover pictures) are
// decoded once and answer every index.
//
// All calls block; run them on the blocking pool. A decoder is used by one thread at a time: its
// owner keeps it behind a mutex of its own. Hardware decoding uses the process-wide device
// (rework/video/hw_device.h) when it exists and decodes the stream; frames are returned in system
// memory. A stream the device does not decode is decoded in software exactly as without a device,
// on the same threads: a codec the device has no decoder for never gets the device, and a stream
// the device refuses when decoding starts (a profile it lacks) reopens its decoder in software.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "base/picture_orientation.h"
#include "base/result.h"
#include "rework/video/decode_session.h"
#include "rework/video/ffmpeg_handles.h"
#include "rework/video/file_state.h"
#include "rework/video/frame_index.h"

namespace velto::media {

// Which decoders are offered the shared hardware device.
enum class DeviceOffer {
  // Those whose codec the device has a decoder for (FFmpeg lists a device configuration).
  WhenConfigured,
  // None: software decoding on the usual threads.
  Never,
  // Every one, whatever its codec. For tests: a device without a decoder for the codec then stands
  // in for one that refuses the stream when decoding starts.
  Always,
};

class VideoDecoder {
 public:
  VideoDecoder(VideoDecoder&&) noexcept = default;
  VideoDecoder& operator=(VideoDecoder&&) noexcept = default;

  // Opens the file's best video stream. `threads`: of a software decoder; 0 for the usual count
  // (half the cores, 2 to 8). Failures: FFmpeg's error text, "no video stream in file", "no
  // decoder found for this codec".
  static Result<VideoDecoder> open(const std::string& path, int threads = 0,
                                   DeviceOffer offer = DeviceOffer::WhenConfigured);

  // The frame at `index`: a new reference to the decoded picture, whose buffers are shared with
  // the decoder's cache and must not be written. `cancel` is asked before reading and before each
  // packet (not for a repeat of the cached index, not while draining); once it answers true the
  // result is nullopt. On the blocking pool the decode also gives up (nullopt) between packets
  // once the pool shuts down (runtime/job_stop.h), so that quitting never waits for a long one.
  // A seek that lands on a picture shown after the frame (open GOPs, whose pictures just before a
  // key frame are decoded from the one before; transport streams, where decoding starts at the
  // first picture that decodes fully) or that finds no picture before the end seeks again
  // further back. An index before the first picture gives the first picture; one past the last
  // picture but before the stream's end gives the last. Errors: FFmpeg's error text, "reached
  // end of stream before frame {index}" (at or past the stream's end, or no picture at all),
  // "hardware frame transfer failed ({code})". After an error the cache is unchanged. After a
  // cancelled or failed request the next one seeks, however near it lies. A request at or past
  // the end, when the file has changed since the decoder opened it (a recording or a copy that was
  // still being written, a file rewritten), first opens the file again as it is now, so that its
  // new end counts; the decoder then stands as one just opened. Any request, a repeated one too,
  // first does the same when another file has taken the path (one renamed onto it) or the file
  // was rewritten (see replaced_by): its old pictures are not the file's any more. A file that
  // only grew keeps its decoder until a request reaches its old end.
  std::optional<Result<FramePtr>> get_at_cancellable(std::int64_t index,
                                                      const std::function<bool()>& cancel);

  // How much of the stream a request for `index` would decode from where the decoder stands, in
  // seconds (0 when it answers from its cached or next picture); none when it would seek (a jump
  // back, more than 1 s ahead, a lost position, nothing decoded yet). Decodes nothing.
  std::optional<double> distance_to(std::int64_t index) const;

  // get_at_cancellable with a check that never gives up. On the blocking pool, a decode the
  // program's quitting cuts short gives kDecodeStopped.
  Result<FramePtr> get_at(std::int64_t index);

  // Frames per second of the indexes: the average frame rate (30 when the file gives 0 as
  // denominator), or the stream's base rate when that is clearly higher (a clip with dropped
  // frames).
  double rate() const { return rate_; }
  // The stream's end in seconds from the container's start; 0 when the file does not say.
  double end() const { return end_; }
  // The frame index for a time in the file (frame_index.h): rounded, but never past the last
  // frame while the time lies before the stream's end.
  std::int64_t index_at(double seconds) const { return frame_index_inside(seconds, rate_, end_); }
  AVRational time_base() const { return session_.time_base(); }
  bool is_still() const { return still_; }
  // How the stream's pictures are turned to be shown (its display matrix); frames come as decoded.
  base::PictureOrientation orientation() const { return orientation_; }
  // The FFmpeg decoder in use (replaced when the device refuses the stream), for its device and
  // threads; not to be used for decoding.
  const AVCodecContext& codec_context() const { return *session_.codec(); }

 private:
  VideoDecoder(DecodeSession session, double rate, double end, bool still, int threads);

  // get_at_cancellable; `may_reopen`: whether a request at or past the end may open the file
  // again (once per request).
  std::optional<Result<FramePtr>> decode_at(std::int64_t index, const std::function<bool()>& cancel,
                                            bool may_reopen);
  // The answer for a request at or past the stream's end: the file as it is now when it has
  // changed since it was opened, else the end-of-stream error.
  std::optional<Result<FramePtr>> past_end(std::int64_t index, const std::function<bool()>& cancel,
                                           bool may_reopen);
  // Opens the file again in place of this decoder when it has changed since it was opened; false
  // (nothing changed here) when it has not, cannot be examined or does not open.
  bool reopen_if_changed();
  // The file's state when the file at the path is no longer the one opened: another file (another
  // device or inode), or this one with another size, other times or other first bytes, as the
  // import probe's content hash would see another file. Nullopt while it is still the one opened:
  // unchanged, grown with its first bytes as they were (a recording, a copy still being written),
  // not to be examined (removed: the decoder reads what it opened), or in a state found replaced
  // before that did not open.
  std::optional<FileState> replaced_by();
  // Opens the file again in place of this decoder; false when it does not open.
  bool reopen(const FileState& now);

  // The latest picture time shown for the time `t` of a request (a picture up to half a frame, and
  // 1 ms, after it still counts).
  double shown_limit(double t) const;
  // Whether a request for the time `t` seeks instead of decoding on.
  bool seeks_for(double t, double limit) const;
  // The cached frame again, now for `index`.
  std::optional<Result<FramePtr>> answer_again(std::int64_t index);
  Result<FramePtr> decode_still(std::int64_t index);
  // Seeks to a point at or before `seconds` on the way to frame `index`; `clean_by` as for
  // DecodeSession::seek.
  void seek(std::int64_t index, double seconds, double clean_by = std::numeric_limits<double>::infinity());
  // Moves a decoded frame to system memory when it lives on the hardware device.
  Result<FramePtr> to_system_memory(FramePtr frame);
  // Whether a picture shows that the device attached to the decoder did not take the stream:
  // FFmpeg then decodes it in software, on the one thread that a hardware decoder runs.
  bool device_refused(const AVFrame& picture) const;
  // Replaces the decoder with a software one on the usual threads; the next decode seeks.
  Result<void> decode_in_software();
  // Caches the frame as the one for `index` and hands out a new reference to it.
  Result<FramePtr> remember(std::int64_t index, double time, FramePtr frame);

  DecodeSession session_;
  bool has_decoded_ = false;
  // Set while a decode is under way and left set when it was cancelled or failed: the next
  // request then seeks instead of decoding on.
  bool position_lost_ = false;
  double last_time_ = 0.0;
  std::int64_t last_index_ = 0;
  FramePtr cached_;
  // The picture decoded after the cached one, not yet handed out, and its time: it tells how
  // long the cached one stands. Null when not yet decoded.
  FramePtr ahead_;
  double ahead_time_ = 0.0;
  bool at_end_ = false;  // the decoder has given its last picture since the last seek
  double rate_ = 30.0;
  double end_ = 0.0;
  bool still_ = false;
  double start_ = 0.0;  // where the stream's first frame lies; no seek aims further back
  bool still_attempted_ = false;
  int threads_ = 0;  // as asked for at open, for a decoder reopened in software
  // What opened it, to open the file again when it changed: its path, the device offer (Never
  // once the device refused the stream) and the file's state just before it opened.
  std::string path_;
  DeviceOffer offer_ = DeviceOffer::WhenConfigured;
  std::optional<FileState> opened_as_;
  // A fingerprint of the first bytes as opened (file_state.h), to tell a file that grew from one
  // rewritten; the later states found to be growth, and the last found replaced that did not open.
  std::optional<std::uint64_t> opened_head_;
  std::optional<FileState> grown_as_;
  std::optional<FileState> unopened_as_;
  base::PictureOrientation orientation_;
};

// The error of a decode that gave up because the program quits.
extern const char* const kDecodeStopped;

// Builds and opens a video decoder for one stream of an opened input, with the shared hardware
// device attached when there is one and `offer` allows it; otherwise a software decoder on
// `threads` (as for VideoDecoder::open). Failures: FFmpeg's error text, "no decoder found for this
// codec".
Result<CodecPtr> open_decoder_context(const AVStream* stream, int threads = 0,
                                      DeviceOffer offer = DeviceOffer::WhenConfigured);

// The rate rule: a stream's average frame rate, 30 when its denominator is 0.
double stream_rate(const AVStream& stream);

}  // namespace velto::media
