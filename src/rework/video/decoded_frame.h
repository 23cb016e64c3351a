#pragma once
// One decoded video frame converted for upload: RGBA8 pixels, rows top to bottom, each row
// exactly width * 4 bytes with no gap. Immutable once made; share it as
// std::shared_ptr<const DecodedFrame> (the CPU frame cache and the uploader hold it together).

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "rework/video/ffmpeg_handles.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace velto::media {

struct DecodedFrame {
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Caller-provided RGBA8 memory: width × height pixels, rows `stride` bytes apart (at least width × 4).
struct RgbaTarget {
  std::uint8_t* data = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;
};

// Converts a decoded video frame (in system memory) to RGBA straight into `target`, scaling it to
// the target's size with a bilinear scaler. Answers whether the picture is opaque (its pixel format
// carries no alpha, so every alpha byte written is 255). Failure: FFmpeg's error text, or "invalid
// conversion target" for a null, empty or too narrow target. Any thread; each thread keeps one
// scaler for reuse.
Result<bool> convert_frame_into(const AVFrame& frame, const RgbaTarget& target);
// The same with a scaler of the caller's (rebuilt only when the sizes or format change), for a
// producer that converts one stream's frames on whichever thread is free.
Result<bool> convert_frame_into(const AVFrame& frame, const RgbaTarget& target, SwsPtr& scaler);

// convert_frame_into a new frame of the same size.
Result<DecodedFrame> to_decoded_frame(const AVFrame& frame);

}  // namespace velto::media
