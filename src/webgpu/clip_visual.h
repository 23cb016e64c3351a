#pragma once
// The GPU side of one clip's current picture: its frame texture, the 80-byte uniform block (matrix
// and opacity) and the bind group the quad pipeline draws it with.
// The helpers issue GPU calls; callers hold GpuState's render lock and the visual's map.

#include "webgpu/preview_geometry.h"
#include "webgpu/quad_pipeline.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velto::gpu {

inline constexpr std::uint64_t kUniformBlockBytes = 80;

struct ClipVisual {
  Texture texture;  // rgba8unorm-srgb, width × height
  BindGroup bind_group;
  Buffer uniform_buffer;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ClipTransform transform;
  bool fit_to_frame = false;
};

// Matrix at bytes 0-63, opacity at 64-67 as given (not clamped), zeros at 68-79; little-endian.
std::array<std::byte, kUniformBlockBytes> pack_uniform_block(const Matrix4& matrix, float opacity) noexcept;

// Creates texture, uniform buffer and bind group for a frame of width × height. The caller runs it
// between error scopes: wgpu reports bad sizes there, not here.
ClipVisual create_clip_visual(WGPUDevice device, const QuadPipeline& quad, std::uint32_t width,
                              std::uint32_t height, const ClipTransform& transform, bool fit_to_frame);

// Hands `pixels` (RGBA8, rows top to bottom, width × 4 bytes a row) to the queue for the texture.
void write_frame_pixels(WGPUQueue queue, const ClipVisual& visual, std::span<const std::uint8_t> pixels);

void write_uniform_block(WGPUQueue queue, WGPUBuffer buffer, const Matrix4& matrix, float opacity);

}  // namespace velto::gpu
