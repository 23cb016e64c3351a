/*
 * Keeps a frame size that fits in 320 x 320 and otherwise scales it by 320 over the longer side.
 */
#include "rework/thumbnail/fit_size.h"

#include <algorithm>

#include "rework/video/saturate.h"

namespace velto::media {

PictureSize fit_thumbnail(std::uint32_t width, std::uint32_t height) {
  if (width <= kThumbnailSide && height <= kThumbnailSide) {
    return {std::max(width, 1u), std::max(height, 1u)};
  }
  // For example, 640 x 480 gives a scale of 0.5 and so 320 x 240.
  const double scale = 320.0 / static_cast<double>(std::max(width, height));
  return {std::max(saturating_u32(static_cast<double>(width) * scale), 1u),
          std::max(saturating_u32(static_cast<double>(height) * scale), 1u)};
}

}  // namespace velto::media
