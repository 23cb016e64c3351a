#include "rework/video/decoded_frame.h"

#include <array>

#include "rework/video/ffmpeg_error.h"
#include "rework/video/ffmpeg_handles.h"

namespace velto::media {

Result<DecodedFrame> to_decoded_frame(const AVFrame& frame) {
  // Playback converts frame after frame of one size and format: keep this thread's scaler and
  // rebuild it only when those change.
  thread_local SwsPtr scaler;
  const auto format = static_cast<AVPixelFormat>(frame.format);
  SwsContext* reused = sws_getCachedContext(scaler.release(), frame.width, frame.height, format,
                                            frame.width, frame.height, AV_PIX_FMT_RGBA,
                                            SWS_BILINEAR, nullptr, nullptr, nullptr);
  scaler.reset(reused);
  if (!scaler) return ffmpeg_error(AVERROR(EINVAL));

  DecodedFrame out;
  out.width = static_cast<std::uint32_t>(frame.width);
  out.height = static_cast<std::uint32_t>(frame.height);
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  // The scaler writes the packed rows straight into the result.
  std::array<std::uint8_t*, 4> planes{out.pixels.data(), nullptr, nullptr, nullptr};
  std::array<int, 4> strides{static_cast<int>(out.width) * 4, 0, 0, 0};
  const int ret = sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height,
                            planes.data(), strides.data());
  if (ret < 0) return ffmpeg_error(ret);
  return out;
}

}  // namespace velto::media
