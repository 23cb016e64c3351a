#pragma once
// Where presented preview frames go: the preview widget beneath the page in the window, or the
// headless host's PNG writer. The GPU side hands over each frame it presents.

#include <cstdint>
#include <vector>

namespace velto {

enum class PixelOrder : std::uint8_t { Rgba8, Bgra8 };

struct PresentedFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;  // bytes per row, at least width * 4
  PixelOrder order = PixelOrder::Rgba8;
  std::vector<std::uint8_t> pixels;  // stride * height bytes, top row first
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Called on the presenting thread (any thread). Must not wait for the main thread; takes the frame.
  virtual void present_frame(PresentedFrame frame) = 0;
};

}  // namespace velto
