#pragma once
// The GPU side of one clip's current picture: its frame texture, the 80-byte uniform block (matrix
// and opacity) and the bind group the quad pipeline draws it with.
// The helpers issue GPU calls; callers hold GpuState's render lock and the visual's map.

#include "webgpu/preview_geometry.h"
#include "webgpu/quad_pipeline.h"
#include "webgpu/staging_pool.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velto::gpu {

inline constexpr std::uint64_t kUniformBlockBytes = 80;
// The format of every clip texture.
inline constexpr WGPUTextureFormat kClipTextureFormat = WGPUTextureFormat_RGBA8UnormSrgb;

struct ClipVisual {
  Texture texture;  // rgba8unorm-srgb, texture_width × texture_height
  BindGroup bind_group;
  BindGroup pixel_bind_group;  // the same with the quad's pixel sampler
  Buffer uniform_buffer;
  // The decoded frame's own size, which places it (aspect fit on the canvas).
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ClipTransform transform;
  Fit fit = Fit::Canvas;
  // The texture's size: the frame's, or smaller when the clip is drawn smaller (clip_upload_size_on).
  std::uint32_t texture_width = 0;
  std::uint32_t texture_height = 0;
  // Every pixel of the frame has alpha 1 (a picture without an alpha channel).
  bool opaque = false;
  // The matrix last written into the uniform block.
  Matrix4 matrix{};
  // The latest frame, still in upload memory: the next drawing copies it into the texture in its
  // own submission, or, for a bottom clip copied straight into the surface, keeps it for the next.
  KeptLease pending;
};

struct TextureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const TextureSize&) const = default;
};

// The size to upload a frame at: its own, or halved up to three times while it stays at least as
// large as the frame is drawn on the canvas (its fit times |scale|). Depends on the canvas and the
// scale only, not on the preview rectangle, so a larger preview never shows a blurrier picture.
TextureSize clip_upload_size_on(std::uint32_t frame_width, std::uint32_t frame_height, std::uint32_t canvas_width,
                             std::uint32_t canvas_height, const ClipTransform& transform) noexcept;

// Whether the quad drawn with `matrix` on a surface of the given size is an axis-aligned rectangle
// that contains every pixel centre of `area`.
bool quad_covers(const Matrix4& matrix, std::uint32_t surface_width, std::uint32_t surface_height,
                 const ScissorRect& area) noexcept;

// Whether the quad drawn with `matrix` maps a texture of the given size texel for pixel onto the
// surface: axis-aligned, unscaled, unflipped, starting on a pixel boundary.
bool quad_is_pixel_aligned(const Matrix4& matrix, std::uint32_t surface_width, std::uint32_t surface_height,
                           std::uint32_t texture_width, std::uint32_t texture_height) noexcept;

// Whether a picture at the bottom of a target draws exactly its own texels there, so that it can be
// copied into the target instead of drawn: every pixel opaque, at full opacity, its texture of the
// target's size and placed by `matrix` texel for pixel over the whole target.
bool copies_onto_target(bool opaque, float opacity, const Matrix4& matrix, std::uint32_t texture_width,
                        std::uint32_t texture_height, std::uint32_t target_width, std::uint32_t target_height) noexcept;

// Whether every pixel of an RGBA8 picture (rows `stride` bytes apart) has alpha 255.
bool all_opaque(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t stride) noexcept;

// Matrix at bytes 0-63, opacity at 64-67 as given (not clamped), zeros at 68-79; little-endian.
std::array<std::byte, kUniformBlockBytes> pack_uniform_block(const Matrix4& matrix, float opacity) noexcept;

// Creates texture, uniform buffer and bind group for a frame of width × height. The caller runs it
// between error scopes: wgpu reports bad sizes there, not here.
ClipVisual create_clip_visual(WGPUDevice device, const QuadPipeline& quad, std::uint32_t width,
                              std::uint32_t height, const ClipTransform& transform, Fit fit);

// Hands `pixels` (RGBA8, rows top to bottom, texture_width × 4 bytes a row) to the queue for the texture.
void write_frame_pixels(WGPUQueue queue, const ClipVisual& visual, std::span<const std::uint8_t> pixels);

// Records the copy of a staging buffer (rows `stride` bytes apart, at least 256-aligned) into the
// visual's whole texture.
void record_texture_copy(WGPUCommandEncoder encoder, const ClipVisual& visual, WGPUBuffer source,
                         std::uint32_t stride);

// Records the copy of width × height pixels of a buffer (rows `stride` bytes apart, 256-aligned)
// into the top-left of a texture.
void record_buffer_copy(WGPUCommandEncoder encoder, WGPUBuffer from, std::uint32_t stride, WGPUTexture to,
                        std::uint32_t width, std::uint32_t height);

// Records the copy of the whole of one texture into another of the same size and a copyable format.
void record_texture_to_texture(WGPUCommandEncoder encoder, WGPUTexture from, WGPUTexture to, std::uint32_t width,
                               std::uint32_t height);

void write_uniform_block(WGPUQueue queue, WGPUBuffer buffer, const Matrix4& matrix, float opacity);

}  // namespace velto::gpu
