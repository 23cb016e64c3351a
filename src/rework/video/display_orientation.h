#pragma once
// The orientation a video stream is shown in: its display matrix (phones write one for portrait and
// upside-down clips, some cameras a mirror) snapped to the nearest quarter turn and mirror, and the
// small RGBA turn that the thumbnail maker applies after scaling.

#include <cstdint>
#include <span>
#include <vector>

#include "base/picture_orientation.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace velto::media {

using base::PictureOrientation;

// The orientation of a display matrix (nine 32-bit values, row-major, FFmpeg's layout: a point
// (x, y) of the picture is shown at (x * m[0] + y * m[3], x * m[1] + y * m[4]), y pointing down).
// A matrix between the quarter turns snaps to the nearest one; a degenerate one is the identity.
PictureOrientation orientation_of_matrix(std::span<const std::int32_t, 9> matrix) noexcept;

// The orientation of a stream: its display matrix side data, the identity without one.
PictureOrientation stream_orientation(const AVStream& stream) noexcept;

// Turns packed RGBA8 pixels (width × height, rows top first) into the picture shown: its size is
// `orientation.shown_width/height`, rows packed.
std::vector<std::uint8_t> turn_rgba(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                                    const PictureOrientation& orientation);

}  // namespace velto::media
