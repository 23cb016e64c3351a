#include "rework/video/display_orientation.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/display.h>
}

namespace velto::media {
namespace {

std::int8_t sign_of(double value) noexcept {
  if (value > 0.0) return 1;
  if (value < 0.0) return -1;
  return 0;
}

// The stream's display matrix: stream side data up to FFmpeg 6.0, the codec parameters' coded side
// data after it.
const std::int32_t* display_matrix(const AVStream& stream) noexcept {
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 31, 102)
  const AVPacketSideData* data = av_packet_side_data_get(
      stream.codecpar->coded_side_data, stream.codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
  if (data == nullptr || data->size < 9 * sizeof(std::int32_t)) return nullptr;
  return reinterpret_cast<const std::int32_t*>(data->data);
#else
  std::size_t size = 0;
  const std::uint8_t* data = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (data == nullptr || size < 9 * sizeof(std::int32_t)) return nullptr;
  return reinterpret_cast<const std::int32_t*>(data);
#endif
}

}  // namespace

PictureOrientation orientation_of_matrix(std::span<const std::int32_t, 9> m) noexcept {
  // Shown x = a x + c y, shown y = b x + d y; the 16.16 fixed point scale does not matter here.
  const double a = m[0];
  const double b = m[1];
  const double c = m[3];
  const double d = m[4];
  PictureOrientation o;
  if (std::fabs(a) + std::fabs(d) >= std::fabs(b) + std::fabs(c)) {
    o.xx = sign_of(a);
    o.yy = sign_of(d);
    o.xy = 0;
    o.yx = 0;
  } else {
    o.xx = 0;
    o.yy = 0;
    o.xy = sign_of(c);
    o.yx = sign_of(b);
  }
  // A row or column without its entry (a singular matrix) shows the picture as decoded.
  if ((o.xx == 0 && o.xy == 0) || (o.yx == 0 && o.yy == 0)) return PictureOrientation{};
  return o;
}

PictureOrientation stream_orientation(const AVStream& stream) noexcept {
  const std::int32_t* matrix = display_matrix(stream);
  if (matrix == nullptr) return PictureOrientation{};
  return orientation_of_matrix(std::span<const std::int32_t, 9>(matrix, 9));
}

std::vector<std::uint8_t> turn_rgba(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                                    const PictureOrientation& o) {
  const std::uint32_t shown_w = o.shown_width(width, height);
  const std::uint32_t shown_h = o.shown_height(width, height);
  std::vector<std::uint8_t> out(std::size_t{shown_w} * shown_h * 4);
  if (pixels.size() < out.size()) return out;
  // In doubled coordinates centred on the picture every pixel centre is a whole number; the
  // picture point of a shown point is the transpose (the inverse) of the orientation applied to it.
  const auto w = static_cast<std::int64_t>(width);
  const auto h = static_cast<std::int64_t>(height);
  for (std::uint32_t y = 0; y < shown_h; ++y) {
    const std::int64_t sy = 2 * std::int64_t{y} + 1 - shown_h;
    for (std::uint32_t x = 0; x < shown_w; ++x) {
      const std::int64_t sx = 2 * std::int64_t{x} + 1 - shown_w;
      const std::int64_t px = (o.xx * sx + o.yx * sy + w - 1) / 2;
      const std::int64_t py = (o.xy * sx + o.yy * sy + h - 1) / 2;
      std::memcpy(out.data() + (std::size_t{y} * shown_w + x) * 4,
                  pixels.data() + (static_cast<std::size_t>(py) * width + static_cast<std::size_t>(px)) * 4, 4);
    }
  }
  return out;
}

}  // namespace velto::media
