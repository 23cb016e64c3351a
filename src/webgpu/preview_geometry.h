#pragma once
// Where a clip's frame lands in the window: the matrix that maps the unit quad through the canvas
// fit, the clip's transform and the preview rectangle into clip space, and the scissor that cuts
// drawing to the rectangle. Pure functions; GpuState feeds them the values it reads under its locks.

#include "model/transform.h"

#include <array>
#include <cstdint>
#include <optional>

namespace velto::gpu {

// The preview area in physical window pixels, stored as received (negative, zero, NaN included).
struct PreviewRect {
  float x = 0.0F;
  float y = 0.0F;
  float width = 0.0F;
  float height = 0.0F;
};

struct ScissorRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ScissorRect&) const = default;
};

// A clip's transform as the uniforms take it (model/transform.h).
using model::ClipTransform;
using model::narrow_transform;

// 16 floats, column-major, as WGSL's mat4x4<f32> reads them.
using Matrix4 = std::array<float, 16>;

// What a visual's frame is fitted into, its aspect ratio kept, on its way to the preview rectangle.
enum class Fit : std::uint8_t {
  Canvas,     // the project canvas, which is stretched onto the rectangle per axis (timeline clips)
  Frame,      // the frame itself, stretched onto the rectangle per axis (composited cached frames)
  Rectangle,  // the rectangle itself: the picture keeps its shape, centred, black beside it (media preview)
};
constexpr Fit fit_of(bool fit_to_frame) noexcept { return fit_to_frame ? Fit::Frame : Fit::Canvas; }

struct MatrixInputs {
  std::uint32_t frame_width = 0;  // the decoded frame's size, before the transform's orientation
  std::uint32_t frame_height = 0;
  ClipTransform transform;
  std::uint32_t canvas_width = 0;   // the frame's own size when the visual fits to frame
  std::uint32_t canvas_height = 0;
  // The canvas is the rectangle itself, in its own pixels, in place of canvas_width × canvas_height
  // (Fit::Rectangle). A rectangle without a positive, finite size keeps the canvas given above.
  bool canvas_is_rect = false;
  std::optional<PreviewRect> rect;  // absent: every quad collapses to one point
  std::uint32_t surface_width = 1;
  std::uint32_t surface_height = 1;
};

// The frame turned as its orientation says, fitted into the canvas at its shown size (aspect kept),
// transformed in canvas pixels, the canvas stretched onto the rectangle per axis (a canvas that is
// the rectangle itself lands on it unscaled), the rectangle placed in the surface. All in 32-bit
// floats.
Matrix4 compute_transform_matrix(const MatrixInputs& in) noexcept;

// A matrix that places the shown picture, made to draw the decoded one: the quad's corners are
// turned first. The identity orientation leaves it as it is.
Matrix4 turned_for_display(const Matrix4& placed, const base::PictureOrientation& orientation) noexcept;

// Float to unsigned 32-bit: fraction dropped, NaN and negatives 0, saturating at 4294967295.
std::uint32_t saturating_u32(float value) noexcept;

// Every surface pixel the rectangle touches, cut to the surface; none without a rectangle or when
// the cut is empty.
std::optional<ScissorRect> compute_scissor_rect(const std::optional<PreviewRect>& rect,
                                                std::uint32_t surface_width,
                                                std::uint32_t surface_height) noexcept;

}  // namespace velto::gpu
