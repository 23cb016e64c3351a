#include "rework/video/decoded_frame.h"

#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "rework/video/ffmpeg_error.h"
#include "rework/video/ffmpeg_handles.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace velto::media {

Result<bool> convert_frame_into(const AVFrame& frame, const RgbaTarget& target) {
  // Playback converts frame after frame of one size and format: keep this thread's scaler and
  // rebuild it only when those change.
  thread_local SwsPtr scaler;
  return convert_frame_into(frame, target, scaler);
}

namespace {

// swscale's SIMD converters write whole blocks of pixels: a row whose width is not a multiple of
// the block runs past its end (past the buffer on the last row), or, where the row's stride leaves
// no room for that, loses its last pixels. Rows this wide with this much room after the last one
// are safe.
constexpr std::uint64_t kScalerBlock = 32;
constexpr std::size_t kScalerTail = 256;

std::uint64_t safe_row_bytes(std::uint32_t width) {
  return (std::uint64_t{width} + kScalerBlock - 1) / kScalerBlock * kScalerBlock * 4;
}

}  // namespace

Result<bool> convert_frame_into(const AVFrame& frame, const RgbaTarget& target, SwsPtr& scaler) {
  if (target.data == nullptr || target.width == 0 || target.height == 0 ||
      std::uint64_t{target.stride} < std::uint64_t{target.width} * 4 || target.stride > INT_MAX ||
      target.width > INT_MAX || target.height > INT_MAX) {
    return fail("invalid conversion target");
  }
  if (std::uint64_t{target.stride} < safe_row_bytes(target.width)) {
    // Too tight for the scaler's blocks: convert into rows with room, then copy the pixels over.
    thread_local std::vector<std::uint8_t> roomy;
    const std::uint64_t stride = safe_row_bytes(target.width);
    if (stride > INT_MAX) return fail("invalid conversion target");
    roomy.resize(static_cast<std::size_t>(stride * target.height) + kScalerTail);
    const auto opaque = convert_frame_into(
        frame, RgbaTarget{roomy.data(), target.width, target.height, static_cast<std::uint32_t>(stride)}, scaler);
    if (!opaque) return opaque;
    const std::size_t row = std::size_t{target.width} * 4;
    for (std::uint32_t y = 0; y < target.height; ++y) {
      std::memcpy(target.data + std::size_t{y} * target.stride, roomy.data() + y * stride, row);
    }
    return opaque;
  }
  const auto format = static_cast<AVPixelFormat>(frame.format);
  SwsContext* reused = sws_getCachedContext(scaler.release(), frame.width, frame.height, format,
                                            static_cast<int>(target.width), static_cast<int>(target.height),
                                            AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  scaler.reset(reused);
  if (!scaler) return ffmpeg_error(AVERROR(EINVAL));

  // The scaler writes the packed rows straight into the target.
  std::array<std::uint8_t*, 4> planes{target.data, nullptr, nullptr, nullptr};
  std::array<int, 4> strides{static_cast<int>(target.stride), 0, 0, 0};
  const int ret = sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes.data(), strides.data());
  if (ret < 0) return ffmpeg_error(ret);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  return desc != nullptr && (desc->flags & AV_PIX_FMT_FLAG_ALPHA) == 0;
}

Result<DecodedFrame> to_decoded_frame(const AVFrame& frame) {
  DecodedFrame out;
  out.width = static_cast<std::uint32_t>(frame.width);
  out.height = static_cast<std::uint32_t>(frame.height);
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  const auto converted = convert_frame_into(frame, RgbaTarget{out.pixels.data(), out.width, out.height, out.width * 4});
  if (!converted) return fail(converted.error());
  return out;
}

}  // namespace velto::media
