#pragma once
// One decoded video frame converted for upload: RGBA8 pixels, rows top to bottom, each row
// exactly width * 4 bytes with no gap. Immutable once made; share it as
// std::shared_ptr<const DecodedFrame> (the CPU frame cache and the uploader hold it together).

#include <cstdint>
#include <vector>

#include "base/result.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace velto::media {

struct DecodedFrame {
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Converts a decoded video frame (in system memory) to RGBA at the same size with a bilinear
// scaler. Failure: FFmpeg's error text. Any thread; each thread keeps one scaler for reuse.
Result<DecodedFrame> to_decoded_frame(const AVFrame& frame);

}  // namespace velto::media
