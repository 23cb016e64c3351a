#pragma once
// Where presented preview frames go: the preview widget beneath the page in the window, or the
// headless host's PNG writer. The GPU side hands over each frame it presents.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace velto {

enum class PixelOrder : std::uint8_t { Rgba8, Bgra8 };

struct PresentedFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;  // bytes per row, at least width * 4
  PixelOrder order = PixelOrder::Rgba8;
  // stride * height bytes, top row first; valid while `storage` is held. The GPU side hands over
  // its mapped read-back memory without a copy: holding a frame keeps that buffer from being
  // reused, so a sink keeps only the frames it still has to show.
  std::span<const std::uint8_t> pixels;
  std::shared_ptr<const void> storage;

  // Makes the frame own `bytes` (for frames made on the CPU).
  void own(std::vector<std::uint8_t> bytes) {
    auto held = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    pixels = std::span<const std::uint8_t>(held->data(), held->size());
    storage = std::move(held);
  }
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Called on the presenting thread (any thread), frames in the order they were presented. Must
  // not wait for the main thread; takes the frame.
  virtual void present_frame(PresentedFrame frame) = 0;
};

}  // namespace velto
