/*
 * Builds and feeds the GPU objects of one clip picture, and decides from its matrix how that
 * picture may be drawn. create_clip_visual makes the texture, uniform buffer and two bind groups;
 * write_frame_pixels, record_texture_copy and write_uniform_block then fill them.
 * clip_upload_size_on picks a reduced texture size, while quad_covers, quad_is_pixel_aligned and
 * all_opaque feed copies_onto_target, which tells a caller that a plain copy may replace a draw.
 * The geometry tests read only the column-major matrix's scale and translation terms and reject
 * any quad with rotation or shear terms.
 */
#include "webgpu/clip_visual.h"

#include "webgpu/pipeline_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velto::gpu {

std::array<std::byte, kUniformBlockBytes> pack_uniform_block(const Matrix4& matrix, float opacity) noexcept {
  // Twenty floats make the 80 bytes: 16 from the matrix, the opacity, and three zeros left by
  // value-initialisation.
  std::array<float, 20> floats{};
  std::memcpy(floats.data(), matrix.data(), sizeof(float) * 16);
  floats[16] = opacity;
  std::array<std::byte, kUniformBlockBytes> block{};
  static_assert(sizeof(floats) == kUniformBlockBytes);
  std::memcpy(block.data(), floats.data(), block.size());
  return block;
}

ClipVisual create_clip_visual(WGPUDevice device, const QuadPipeline& quad, std::uint32_t width,
                              std::uint32_t height, const ClipTransform& transform, Fit fit) {
  ClipVisual visual;
  visual.width = width;
  visual.height = height;
  // The texture starts at the frame's own size.
  visual.texture_width = width;
  visual.texture_height = height;
  visual.transform = transform;
  visual.fit = fit;

  // CopyDst for uploads and buffer copies in, CopySrc so the texture can be copied into another,
  // TextureBinding for sampling by the quad shader.
  const WGPUTextureUsage usage =
      WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc | WGPUTextureUsage_TextureBinding;
  visual.texture = make_texture_2d(device, "ClipVisual texture", usage, kClipTextureFormat, width, height);
  TextureView view{wgpuTextureCreateView(visual.texture.get(), nullptr)};
  visual.uniform_buffer = make_uniform_buffer(device, "ClipVisual uniform buffer", kUniformBlockBytes);
  const auto bind = [&](WGPUSampler sampler) {
    return make_quad_bind_group(device, quad, view.get(), sampler, visual.uniform_buffer.get());
  };
  visual.bind_group = bind(quad.sampler.get());
  // Without a pixel sampler the second bind group falls back to the regular sampler, so both bind
  // groups are always made.
  visual.pixel_bind_group = bind(quad.pixel_sampler != nullptr ? quad.pixel_sampler.get() : quad.sampler.get());
  return visual;  // the bind groups keep the view alive
}

void write_frame_pixels(WGPUQueue queue, const ClipVisual& visual, std::span<const std::uint8_t> pixels) {
  WGPUTexelCopyTextureInfo destination{};
  destination.texture = visual.texture.get();
  destination.mipLevel = 0;
  destination.origin = {0, 0, 0};
  destination.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferLayout layout{};
  layout.offset = 0;
  // Tightly packed rows: a queue texture write, unlike a buffer-to-texture copy, needs no 256-byte
  // row alignment.
  layout.bytesPerRow = visual.texture_width * 4;
  layout.rowsPerImage = visual.texture_height;
  const WGPUExtent3D size{visual.texture_width, visual.texture_height, 1};
  wgpuQueueWriteTexture(queue, &destination, pixels.data(), pixels.size(), &layout, &size);
}

void record_texture_copy(WGPUCommandEncoder encoder, const ClipVisual& visual, WGPUBuffer source,
                         std::uint32_t stride) {
  // Copies exactly texture_width × texture_height, so the staged frame must already be at the
  // texture's size.
  record_buffer_copy(encoder, source, stride, visual.texture.get(), visual.texture_width, visual.texture_height);
}

void record_buffer_copy(WGPUCommandEncoder encoder, WGPUBuffer from_buffer, std::uint32_t stride, WGPUTexture texture,
                        std::uint32_t width, std::uint32_t height) {
  WGPUTexelCopyBufferInfo from{};
  from.buffer = from_buffer;
  from.layout.offset = 0;
  from.layout.bytesPerRow = stride;
  // Rows per image equals the copied height for a single 2D layer; offset and origin are zero, so
  // the copy always starts at the top-left.
  from.layout.rowsPerImage = height;
  WGPUTexelCopyTextureInfo to{};
  to.texture = texture;
  to.mipLevel = 0;
  to.origin = {0, 0, 0};
  to.aspect = WGPUTextureAspect_All;
  const WGPUExtent3D size{width, height, 1};
  wgpuCommandEncoderCopyBufferToTexture(encoder, &from, &to, &size);
}

void record_texture_to_texture(WGPUCommandEncoder encoder, WGPUTexture from, WGPUTexture to, std::uint32_t width,
                               std::uint32_t height) {
  // Mip level and origin stay zero from value-initialisation, so the whole texture is copied from
  // its top-left.
  WGPUTexelCopyTextureInfo source{};
  source.texture = from;
  source.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyTextureInfo destination{};
  destination.texture = to;
  destination.aspect = WGPUTextureAspect_All;
  const WGPUExtent3D size{width, height, 1};
  wgpuCommandEncoderCopyTextureToTexture(encoder, &source, &destination, &size);
}

TextureSize clip_upload_size_on(std::uint32_t frame_width, std::uint32_t frame_height, std::uint32_t canvas_width,
                             std::uint32_t canvas_height, const ClipTransform& transform) noexcept {
  const TextureSize own{frame_width, frame_height};
  // A zero side would divide by zero in the fit below; the frame's own size is returned unchanged.
  if (frame_width == 0 || frame_height == 0) return own;
  // Fitted and compared at the size the picture is shown at; a quarter turn swaps the sides, and
  // the halving is the same on both.
  const base::PictureOrientation& turn = transform.orientation;
  const double fw = turn.shown_width(frame_width, frame_height);
  const double fh = turn.shown_height(frame_width, frame_height);
  // Canvas sides are clamped to 1 so that a zero canvas still gives a finite fit.
  const double fit = std::min(std::max(canvas_width, 1U) / fw, std::max(canvas_height, 1U) / fh);
  const double drawn_w = fw * fit * std::fabs(static_cast<double>(transform.scale_x));
  const double drawn_h = fh * fit * std::fabs(static_cast<double>(transform.scale_y));
  // An infinite or NaN scale keeps the full size.
  if (!std::isfinite(drawn_w) || !std::isfinite(drawn_h)) return own;
  // Worked example: 3840 × 2160 on a 1920 × 1080 canvas at scale 1 is drawn at 1920 × 1080; one
  // halving gives 1920 ≥ 1920 and is taken, a second gives 960 and is not, so the result is 1920 ×
  // 1080. At scale 0.25, drawn 480 × 270, it halves up to the limit of 8 and returns 480 × 270.
  std::uint32_t divisor = 1;
  // Halve while the halved texture still has a texel for every drawn pixel (a hair of slack for
  // float error at exact halves).
  while (divisor < 8 && std::ceil(fw / (divisor * 2)) >= drawn_w - 1e-3 &&
         std::ceil(fh / (divisor * 2)) >= drawn_h - 1e-3) {
    divisor *= 2;
  }
  // Rounded up so that an odd side keeps its last texels: 1081 halved gives 541.
  return {(frame_width + divisor - 1) / divisor, (frame_height + divisor - 1) / divisor};
}

// A non-zero m[1] or m[4] marks rotation or shear, which never counts as covering. The corners are
// sorted with min and max, so a flipped quad still covers; m[0] = 1 and m[12] = 0 on a 1280-wide
// surface span x from 0 to 1280.
bool quad_covers(const Matrix4& m, std::uint32_t surface_width, std::uint32_t surface_height,
                 const ScissorRect& area) noexcept {
  // Column-major: x' = m[0] u + m[4] v + m[12], y' = m[1] u + m[5] v + m[13] for corners u, v = ±1.
  if (m[1] != 0.0F || m[4] != 0.0F) return false;
  const double sw = surface_width;
  const double sh = surface_height;
  const auto px = [&](double clip_x) { return (clip_x + 1.0) * 0.5 * sw; };
  const auto py = [&](double clip_y) { return (1.0 - clip_y) * 0.5 * sh; };
  const auto d = [](float value) { return static_cast<double>(value); };
  const double x0 = px(d(m[12]) - d(m[0]));
  const double x1 = px(d(m[12]) + d(m[0]));
  const double y0 = py(d(m[13]) - d(m[5]));
  const double y1 = py(d(m[13]) + d(m[5]));
  const double left = area.x;
  const double top = area.y;
  const double right = left + area.width;
  const double bottom = top + area.height;
  // The first and last pixel centres of the area, with a quarter pixel to spare for float error.
  constexpr double kSlack = 0.25;
  return std::min(x0, x1) <= left + kSlack && std::max(x0, x1) >= right - kSlack && std::min(y0, y1) <= top + kSlack &&
         std::max(y0, y1) >= bottom - kSlack;
}

// The spans must equal the texture size with a positive sign, so a mirrored quad fails; m[0] = 1
// on a 1280-wide surface spans 1280 pixels and starts at left 0.
bool quad_is_pixel_aligned(const Matrix4& m, std::uint32_t surface_width, std::uint32_t surface_height,
                           std::uint32_t texture_width, std::uint32_t texture_height) noexcept {
  // Texels land on pixels when the quad spans exactly the texture's size in pixels, left to right
  // and top to bottom, from a whole pixel; a thousandth of a pixel is left for float error.
  if (m[1] != 0.0F || m[4] != 0.0F) return false;
  const double sw = surface_width;
  const double sh = surface_height;
  const double span_x = static_cast<double>(m[0]) * sw;   // 2 × half-width in clip units × sw / 2
  const double span_y = -static_cast<double>(m[5]) * sh;  // y flips between clip space and pixels
  // Left and top are the pixel position of the u = -1, v = -1 corner; with y down m[5] is
  // negative, so that corner is the top-left.
  const double left = (static_cast<double>(m[12]) - static_cast<double>(m[0]) + 1.0) * 0.5 * sw;
  const double top = (1.0 - (static_cast<double>(m[13]) - static_cast<double>(m[5]))) * 0.5 * sh;
  constexpr double kTolerance = 1e-3;
  const auto whole = [&](double value) { return std::fabs(value - std::round(value)) <= kTolerance; };
  return std::fabs(span_x - texture_width) <= kTolerance && std::fabs(span_y - texture_height) <= kTolerance &&
         whole(left) && whole(top);
}

bool copies_onto_target(bool opaque, float opacity, const Matrix4& matrix, std::uint32_t texture_width,
                        std::uint32_t texture_height, std::uint32_t target_width, std::uint32_t target_height) noexcept {
  // The flag and size tests run first; the geometry is then checked with the target's size
  // standing for both the surface and the texture.
  return opaque && opacity >= 1.0F && texture_width == target_width && texture_height == target_height &&
         quad_covers(matrix, target_width, target_height, ScissorRect{0, 0, target_width, target_height}) &&
         quad_is_pixel_aligned(matrix, target_width, target_height, target_width, target_height);
}

bool all_opaque(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t stride) noexcept {
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels + std::size_t{y} * stride;
    std::uint8_t alpha = 255;
    // ANDing every alpha of a row leaves 255 only when each one is 255, so a row costs one test; a
    // zero width or height returns true.
    for (std::uint32_t x = 0; x < width; ++x) alpha &= row[std::size_t{x} * 4 + 3];
    if (alpha != 255) return false;
  }
  return true;
}

void write_uniform_block(WGPUQueue queue, WGPUBuffer buffer, const Matrix4& matrix, float opacity) {
  const auto block = pack_uniform_block(matrix, opacity);
  // The whole block is rewritten from offset 0 on every call.
  wgpuQueueWriteBuffer(queue, buffer, 0, block.data(), block.size());
}

}  // namespace velto::gpu
