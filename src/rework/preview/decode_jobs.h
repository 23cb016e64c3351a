#pragma once
// The preview's blocking jobs on a shared decoder. Each takes the decoder's lock for its decode.

#include <cstdint>
#include <memory>
#include <mutex>

#include "base/result.h"
#include "rework/video/decoded_frame.h"
#include "rework/video/video_decoder.h"

namespace velto::preview {

// An open decoder, used by one blocking job at a time.
struct SharedDecoder {
  explicit SharedDecoder(media::VideoDecoder d) : orientation(d.orientation()), decoder(std::move(d)) {}
  const base::PictureOrientation orientation;  // how the pictures are shown; read without the lock
  std::mutex mutex;
  media::VideoDecoder decoder;
};

// A converted frame, shared so that it crosses from the blocking pool without a copy.
using Picture = std::shared_ptr<const media::DecodedFrame>;

// The file frame index for a time: round(seconds × rate), halves away from zero, saturating.
std::int64_t frame_index_at(double seconds, double rate);

// The decoder's frame rate.
double read_decoder_rate(SharedDecoder& decoder);

// The frame at max(seconds, 0) (VideoDecoder::index_at) as RGBA, converted while the decoder is
// locked.
Result<Picture> preview_decode_task(SharedDecoder& decoder, double seconds);

// The frame at `seconds` as RGBA, by the decoder's index rule (never past the last frame before
// the stream's end); the decoder is unlocked before the conversion.
Result<Picture> playback_decode_task(SharedDecoder& decoder, double seconds);

}  // namespace velto::preview
