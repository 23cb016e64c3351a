#pragma once
// Where the media-page preview's frames are shown: GpuState's show_media_preview in the program
// (webgpu/gpu_preview_screen.h), a recorder in tests.

#include <cstdint>
#include <span>

#include "base/picture_orientation.h"

namespace velto::preview {

class PreviewScreen {
 public:
  virtual ~PreviewScreen() = default;
  // Shows one RGBA8 frame (rows packed, top first), turned as `orientation` says (its file's display
  // matrix), as the only visual: inside the preview rectangle with its shape kept, centred. Any
  // thread; may block.
  virtual void show_media_preview(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                  std::uint32_t height, base::PictureOrientation orientation) = 0;
};

}  // namespace velto::preview
