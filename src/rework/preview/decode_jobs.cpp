/*
 * Runs blocking decode jobs against a SharedDecoder. Each job locks the decoder's mutex, maps the
 * time to a frame index through the decoder, fetches that frame and converts it to a shared RGBA
 * Picture. The preview job converts while still holding the lock. The playback job releases the
 * lock first, so another job can decode during the conversion.
 */
#include "rework/preview/decode_jobs.h"

#include <mutex>

#include "rework/video/saturate.h"

namespace velto::preview {

namespace {

Result<Picture> to_picture(const AVFrame& frame) {
  Result<media::DecodedFrame> converted = media::to_decoded_frame(frame);
  if (!converted) return std::move(converted).take_error();
  // The converted frame moves into the shared picture rather than being copied.
  return std::make_shared<const media::DecodedFrame>(std::move(*converted));
}

}  // namespace

// At 29.97 frames per second, 1.5 s gives 44.955, which rounds to frame 45.
std::int64_t frame_index_at(double seconds, double rate) { return media::round_saturating_i64(seconds * rate); }

double read_decoder_rate(SharedDecoder& decoder) {
  std::lock_guard lock(decoder.mutex);
  return decoder.decoder.rate();
}

Result<Picture> preview_decode_task(SharedDecoder& decoder, double seconds) {
  std::lock_guard lock(decoder.mutex);
  // max() keeps a NaN, which the index rule turns into frame 0.
  const std::int64_t index = decoder.decoder.index_at(seconds < 0.0 ? 0.0 : seconds);
  Result<media::FramePtr> frame = decoder.decoder.get_at(index);
  if (!frame) return std::move(frame).take_error();
  return to_picture(**frame);
}

Result<Picture> playback_decode_task(SharedDecoder& decoder, double seconds) {
  media::FramePtr frame;
  {
    std::lock_guard lock(decoder.mutex);
    Result<media::FramePtr> decoded = decoder.decoder.get_at(decoder.decoder.index_at(seconds));
    if (!decoded) return std::move(decoded).take_error();
    // The frame is held outside the lock's scope so that the conversion below runs unlocked.
    frame = std::move(*decoded);
  }
  return to_picture(*frame);
}

}  // namespace velto::preview
