#pragma once
// Texture-format rules of the window surface: which format start-up picks, and their names.

#include <webgpu/webgpu.h>

#include <optional>
#include <span>

namespace velto::gpu {

// True for the formats whose WebGPU name ends in -srgb (they have a linear twin).
bool is_srgb_format(WGPUTextureFormat format) noexcept;

// The first sRGB format of `formats`, in the surface's order, or none. Never fails.
std::optional<WGPUTextureFormat> choose_surface_format(std::span<const WGPUTextureFormat> formats);

// True for the 4-byte RGBA/BGRA formats that the offscreen surface can hand to a frame sink.
bool is_presentable_format(WGPUTextureFormat format) noexcept;
bool is_bgra_format(WGPUTextureFormat format) noexcept;

}  // namespace velto::gpu
