#pragma once
// How a decoded picture is turned to be shown: one of the eight quarter turns and mirrors that a
// file's display matrix can ask for (phone cameras write one for portrait and upside-down clips).
// Pure values; the decoder reads them (rework/video/display_orientation.h), the compositor folds
// them into a clip's matrix and the thumbnail maker turns its small picture with them.

#include <cstdint>

namespace velto::base {

struct PictureOrientation {
  // The shown position of a picture point, both in coordinates centred on the picture with y
  // pointing down: shown x = xx * x + xy * y, shown y = yx * x + yy * y. Each entry is -1, 0 or 1,
  // one non-zero entry in each row and column.
  std::int8_t xx = 1;
  std::int8_t xy = 0;
  std::int8_t yx = 0;
  std::int8_t yy = 1;

  bool operator==(const PictureOrientation&) const = default;

  bool is_identity() const noexcept { return *this == PictureOrientation{}; }
  // A quarter turn: the shown picture is as wide as the decoded one is high.
  bool swaps_sides() const noexcept { return xx == 0; }
  std::uint32_t shown_width(std::uint32_t width, std::uint32_t height) const noexcept {
    return swaps_sides() ? height : width;
  }
  std::uint32_t shown_height(std::uint32_t width, std::uint32_t height) const noexcept {
    return swaps_sides() ? width : height;
  }
};

}  // namespace velto::base
