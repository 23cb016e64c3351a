/*
 * Classifies WebGPU texture formats with switch and equality tests, and keeps no state.
 * choose_surface_format relies on is_srgb_format, and is_presentable_format relies on
 * is_bgra_format.
 */
#include "webgpu/surface_format.h"

namespace velto::gpu {

// Only the listed enum values count. Any other value, including one not known here, returns false.
bool is_srgb_format(WGPUTextureFormat format) noexcept {
  switch (format) {
    case WGPUTextureFormat_RGBA8UnormSrgb:
    case WGPUTextureFormat_BGRA8UnormSrgb:
    case WGPUTextureFormat_BC1RGBAUnormSrgb:
    case WGPUTextureFormat_BC2RGBAUnormSrgb:
    case WGPUTextureFormat_BC3RGBAUnormSrgb:
    case WGPUTextureFormat_BC7RGBAUnormSrgb:
    case WGPUTextureFormat_ETC2RGB8UnormSrgb:
    case WGPUTextureFormat_ETC2RGB8A1UnormSrgb:
    case WGPUTextureFormat_ETC2RGBA8UnormSrgb:
    case WGPUTextureFormat_ASTC4x4UnormSrgb:
    case WGPUTextureFormat_ASTC5x4UnormSrgb:
    case WGPUTextureFormat_ASTC5x5UnormSrgb:
    case WGPUTextureFormat_ASTC6x5UnormSrgb:
    case WGPUTextureFormat_ASTC6x6UnormSrgb:
    case WGPUTextureFormat_ASTC8x5UnormSrgb:
    case WGPUTextureFormat_ASTC8x6UnormSrgb:
    case WGPUTextureFormat_ASTC8x8UnormSrgb:
    case WGPUTextureFormat_ASTC10x5UnormSrgb:
    case WGPUTextureFormat_ASTC10x6UnormSrgb:
    case WGPUTextureFormat_ASTC10x8UnormSrgb:
    case WGPUTextureFormat_ASTC10x10UnormSrgb:
    case WGPUTextureFormat_ASTC12x10UnormSrgb:
    case WGPUTextureFormat_ASTC12x12UnormSrgb:
      return true;
    default:
      return false;
  }
}

// The first match in the given order wins, so the caller's ordering decides between, say,
// BGRA8UnormSrgb and RGBA8UnormSrgb. An empty span, or one with no sRGB format, gives nullopt.
std::optional<WGPUTextureFormat> choose_surface_format(std::span<const WGPUTextureFormat> formats) {
  for (WGPUTextureFormat format : formats) {
    if (is_srgb_format(format)) return format;
  }
  return std::nullopt;
}

// Accepts four formats: RGBA8 in linear and sRGB, and BGRA8 in linear and sRGB. Each has 4 bytes
// per pixel.
bool is_presentable_format(WGPUTextureFormat format) noexcept {
  return format == WGPUTextureFormat_RGBA8Unorm || format == WGPUTextureFormat_RGBA8UnormSrgb ||
         is_bgra_format(format);
}

// True for exactly the two BGRA8 variants.
bool is_bgra_format(WGPUTextureFormat format) noexcept {
  return format == WGPUTextureFormat_BGRA8Unorm || format == WGPUTextureFormat_BGRA8UnormSrgb;
}

}  // namespace velto::gpu
