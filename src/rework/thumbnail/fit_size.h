#pragma once
// The size of a video thumbnail: a frame within 320 x 320 keeps its size; a larger one is scaled
// so that its longer side becomes 320 (319 where the product falls just below and truncates),
// the other side in proportion, truncated, and never below 1.

#include <cstdint>

namespace velto::media {

inline constexpr std::uint32_t kThumbnailSide = 320;

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PictureSize&) const = default;
};

PictureSize fit_thumbnail(std::uint32_t width, std::uint32_t height);

}  // namespace velto::media
