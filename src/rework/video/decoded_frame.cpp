#include "rework/video/decoded_frame.h"

#include <cstring>

#include "rework/video/ffmpeg_error.h"
#include "rework/video/ffmpeg_handles.h"

namespace velto::media {

Result<DecodedFrame> to_decoded_frame(const AVFrame& frame) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  SwsPtr scaler(sws_getContext(frame.width, frame.height, format, frame.width, frame.height,
                               AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler) return ffmpeg_error(AVERROR(EINVAL));
  FramePtr rgba = make_frame();
  if (!rgba) return ffmpeg_error(AVERROR(ENOMEM));
  rgba->format = AV_PIX_FMT_RGBA;
  rgba->width = frame.width;
  rgba->height = frame.height;
  int ret = av_frame_get_buffer(rgba.get(), 32);
  if (ret < 0) return ffmpeg_error(ret);
  ret = sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, rgba->data,
                  rgba->linesize);
  if (ret < 0) return ffmpeg_error(ret);

  DecodedFrame out;
  out.width = static_cast<std::uint32_t>(frame.width);
  out.height = static_cast<std::uint32_t>(frame.height);
  const std::size_t row = static_cast<std::size_t>(out.width) * 4;
  out.pixels.resize(row * out.height);
  for (std::size_t r = 0; r < out.height; ++r) {
    std::memcpy(out.pixels.data() + r * row,
                rgba->data[0] + static_cast<std::ptrdiff_t>(r) * rgba->linesize[0], row);
  }
  return out;
}

}  // namespace velto::media
