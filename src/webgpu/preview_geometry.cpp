#include "webgpu/preview_geometry.h"

#include <algorithm>
#include <cmath>

namespace velto::gpu {

// The texture's corner (u, v) lands where the shown picture's corner O (u, v) is placed: columns 0
// and 1 become the placement's columns, swapped and negated as O says. Picked rather than summed,
// so that an infinite placement never meets a zero factor.
Matrix4 turned_for_display(const Matrix4& placed, const base::PictureOrientation& o) noexcept {
  if (o.is_identity()) return placed;
  // The placement's column for a texture axis that O sends along shown x (on_x) or shown y (on_y).
  const auto pick = [&placed](std::int8_t on_x, std::int8_t on_y, std::size_t row) {
    return on_x != 0 ? static_cast<float>(on_x) * placed[row] : static_cast<float>(on_y) * placed[4 + row];
  };
  Matrix4 m = placed;
  m[0] = pick(o.xx, o.yx, 0);
  m[1] = pick(o.xx, o.yx, 1);
  m[4] = pick(o.xy, o.yy, 0);
  m[5] = pick(o.xy, o.yy, 1);
  return m;
}

Matrix4 compute_transform_matrix(const MatrixInputs& in) noexcept {
  const PreviewRect rect = in.rect.value_or(PreviewRect{});
  const base::PictureOrientation& turn = in.transform.orientation;
  const auto fw = static_cast<float>(std::max(turn.shown_width(in.frame_width, in.frame_height), 1U));
  const auto fh = static_cast<float>(std::max(turn.shown_height(in.frame_width, in.frame_height), 1U));
  const auto usable = [](float side) { return std::isfinite(side) && side > 0.0F; };
  const bool on_rect = in.canvas_is_rect && usable(rect.width) && usable(rect.height);
  const float cw = on_rect ? rect.width : static_cast<float>(std::max(in.canvas_width, 1U));
  const float ch = on_rect ? rect.height : static_cast<float>(std::max(in.canvas_height, 1U));
  const float sw = std::max(static_cast<float>(in.surface_width), 1.0F);
  const float sh = std::max(static_cast<float>(in.surface_height), 1.0F);

  const float s = std::min(cw / fw, ch / fh);
  const float hx = fw * s * in.transform.scale_x * 0.5F;
  const float hy = fh * s * in.transform.scale_y * 0.5F;
  const float t = in.transform.rotation * 0.017453292F;
  const float c = std::cos(t);
  const float n = std::sin(t);
  const float kx = (rect.width / cw) * (2.0F / sw);
  const float ky = (-rect.height / ch) * (2.0F / sh);
  const float cx = rect.x + rect.width * 0.5F;
  const float cy = rect.y + rect.height * 0.5F;

  return turned_for_display(Matrix4{
      c * hx * kx, n * hx * ky, 0.0F, 0.0F,
      -n * hy * kx, c * hy * ky, 0.0F, 0.0F,
      0.0F, 0.0F, 1.0F, 0.0F,
      in.transform.x * kx + ((2.0F / sw) * cx - 1.0F), in.transform.y * ky + (1.0F - (2.0F / sh) * cy), 0.0F, 1.0F,
  }, turn);
}

std::uint32_t saturating_u32(float value) noexcept {
  if (std::isnan(value) || value <= 0.0F) return 0;
  // 4294967296.0F is the first float above the range; casting it or more would be undefined.
  if (value >= 4294967296.0F) return 4294967295U;
  return static_cast<std::uint32_t>(value);
}

std::optional<ScissorRect> compute_scissor_rect(const std::optional<PreviewRect>& rect,
                                                std::uint32_t surface_width,
                                                std::uint32_t surface_height) noexcept {
  if (!rect) return std::nullopt;
  const std::uint32_t left = saturating_u32(std::fmax(rect->x, 0.0F));
  const std::uint32_t top = saturating_u32(std::fmax(rect->y, 0.0F));
  const std::uint32_t right = saturating_u32(std::ceil(std::fmax(rect->x + rect->width, 0.0F)));
  const std::uint32_t bottom = saturating_u32(std::ceil(std::fmax(rect->y + rect->height, 0.0F)));
  const auto floor_sub = [](std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0U; };
  const std::uint32_t width = std::min(floor_sub(surface_width, left), floor_sub(right, left));
  const std::uint32_t height = std::min(floor_sub(surface_height, top), floor_sub(bottom, top));
  if (width == 0 || height == 0) return std::nullopt;
  return ScissorRect{left, top, width, height};
}

}  // namespace velto::gpu
