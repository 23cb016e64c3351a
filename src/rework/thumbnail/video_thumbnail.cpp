/*
 * Decodes one frame at the requested time, or a tenth of the way in, and scales it with swscale
 * straight into RGBA at a size fitted to the picture as shown. It then copies the rows into a
 * packed buffer, turns the picture to its display orientation and base64-encodes it. When no time
 * is given, default_time opens the file a further time just to read its duration.
 */
#include "rework/thumbnail/video_thumbnail.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rework/thumbnail/base64.h"
#include "rework/thumbnail/fit_size.h"
#include "rework/video/display_orientation.h"
#include "rework/video/ffmpeg_error.h"
#include "rework/video/ffmpeg_handles.h"
#include "rework/video/media_span.h"
#include "rework/video/video_decoder.h"

namespace velto::media {
namespace {

// A tenth of the way into the file's pictures and sound, counted from its start as the decoder's
// frame indexes are; 0 when the duration is unknown or the file does not open.
double default_time(const std::string& path) {
  int code = 0;
  FormatPtr input = open_input(path, &code);
  if (!input) return 0.0;
  return media_duration(*input, path) / 10.0;
}

}  // namespace

Result<model::ThumbnailResult> video_thumbnail(const std::string& path,
                                               std::optional<double> at_seconds) {
  Result<VideoDecoder> decoder = VideoDecoder::open(path);
  if (!decoder) return std::move(decoder).take_error();
  // A negative time is clamped to 0.
  const double t = at_seconds ? std::max(*at_seconds, 0.0) : default_time(path);
  // A negative index from index_at becomes frame 0.
  const std::int64_t index = std::max<std::int64_t>(decoder->index_at(t), 0);
  Result<FramePtr> frame = decoder->get_at(index);
  if (!frame) return std::move(frame).take_error();
  const AVFrame& source = **frame;

  // The size is fitted to the picture as shown; it is scaled as decoded and turned afterwards, on
  // the small picture.
  const PictureOrientation turn = decoder->orientation();
  const auto decoded_w = static_cast<std::uint32_t>(std::max(source.width, 0));
  const auto decoded_h = static_cast<std::uint32_t>(std::max(source.height, 0));
  const PictureSize shown =
      fit_thumbnail(turn.shown_width(decoded_w, decoded_h), turn.shown_height(decoded_w, decoded_h));
  // Applying the orientation again gives the fitted size back in decoded orientation, so the scale
  // pass works on the picture as decoded. For example, a 640 x 480 frame whose turn swaps its
  // sides is shown as 480 x 640, fitted to 240 x 320 and scaled as 320 x 240.
  const PictureSize size{turn.shown_width(shown.width, shown.height), turn.shown_height(shown.width, shown.height)};
  const int out_w = static_cast<int>(std::min<std::uint32_t>(size.width, kThumbnailSide));
  const int out_h = static_cast<int>(std::min<std::uint32_t>(size.height, kThumbnailSide));
  SwsPtr scaler(sws_getContext(source.width, source.height,
                               static_cast<AVPixelFormat>(source.format), out_w, out_h,
                               AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler) return ffmpeg_error(AVERROR(EINVAL));
  FramePtr rgba = make_frame();
  if (!rgba) return ffmpeg_error(AVERROR(ENOMEM));
  rgba->format = AV_PIX_FMT_RGBA;
  rgba->width = out_w;
  rgba->height = out_h;
  // With 32-byte alignment, each RGBA line may be longer than out_w * 4 bytes.
  int ret = av_frame_get_buffer(rgba.get(), 32);
  if (ret < 0) return ffmpeg_error(ret);
  ret = sws_scale(scaler.get(), source.data, source.linesize, 0, source.height, rgba->data,
                  rgba->linesize);
  if (ret < 0) return ffmpeg_error(ret);

  // The rows are copied one at a time into a tightly packed buffer of out_w * 4 bytes each, which
  // drops any padding at the end of each line.
  const std::size_t row = static_cast<std::size_t>(out_w) * 4;
  std::vector<std::uint8_t> pixels(row * static_cast<std::size_t>(out_h));
  for (std::size_t r = 0; r < static_cast<std::size_t>(out_h); ++r) {
    std::memcpy(pixels.data() + r * row,
                rgba->data[0] + static_cast<std::ptrdiff_t>(r) * rgba->linesize[0], row);
  }
  const auto width = static_cast<std::uint32_t>(out_w);
  const auto height = static_cast<std::uint32_t>(out_h);
  // Turning after scaling moves only the small picture's pixels.
  if (!turn.is_identity()) pixels = turn_rgba(pixels, width, height, turn);
  // The reported sides are those of the picture as shown.
  return model::ThumbnailResult{turn.shown_width(width, height), turn.shown_height(width, height),
                                base64_encode(pixels)};
}

}  // namespace velto::media
