/*
 * Wraps start_gpu for tests. start_test_gpu builds a StartupWindow whose surface factory makes an
 * OffscreenSurface that feeds a CapturingSink, and it keeps a raw pointer to that surface. After a
 * successful start it gives the sink a settle hook that waits for presentation, so count() and
 * last() see every frame already handed over. The sink and RecordingEvents guard their data with a
 * mutex, because frames arrive on another thread. pixel_at and solid read and build the RGBA bytes
 * the tests compare.
 */
#include "gpu_test_support.h"

#include <gtest/gtest.h>

namespace velto::gpu::testing {

// Only the newest frame is kept, while count_ tallies every frame.
void CapturingSink::present_frame(PresentedFrame frame) {
  std::lock_guard lock(mutex_);
  ++count_;
  last_ = std::move(frame);
}

void CapturingSink::set_settle(std::function<void()> settle) { settle_ = std::move(settle); }

// Until set_settle is called, settle_ is empty, so readers do not wait.
void CapturingSink::settle() const {
  if (settle_) settle_();
}

std::uint64_t CapturingSink::count() const {
  // settle runs before the lock is taken. Waiting for presentation while holding mutex_ would
  // block present_frame, which needs the same mutex.
  settle();
  std::lock_guard lock(mutex_);
  return count_;
}

std::optional<PresentedFrame> CapturingSink::last() const {
  settle();
  std::lock_guard lock(mutex_);
  return last_;
}

void RecordingEvents::emit(std::string_view event, std::string payload) {
  std::lock_guard lock(mutex_);
  events_.push_back({std::string(event), std::move(payload)});
}

std::vector<RecordingEvents::Event> RecordingEvents::events() const {
  std::lock_guard lock(mutex_);
  // This returns a copy, so callers can iterate without holding the lock.
  return events_;
}

Rgba pixel_at(const PresentedFrame& frame, std::uint32_t x, std::uint32_t y) {
  // stride is bytes per row, and each pixel takes 4 bytes. For example, (2, 1) in a frame with a
  // stride of 16 starts at byte 16 + 8 = 24.
  const std::uint8_t* p = frame.pixels.data() + std::size_t{y} * frame.stride + std::size_t{x} * 4;
  // Bgra8 stores blue first, so bytes 2, 1 and 0 are put back into R, G, B order, and alpha stays
  // last.
  if (frame.order == PixelOrder::Bgra8) return {p[2], p[1], p[0], p[3]};
  return {p[0], p[1], p[2], p[3]};
}

PresentedFrame TestGpu::last_frame() const {
  auto frame = sink->last();
  // A missing frame fails the test, but an empty PresentedFrame is still returned so the caller
  // can carry on.
  EXPECT_TRUE(frame.has_value()) << "nothing was presented";
  return frame.value_or(PresentedFrame{});
}

TestGpu start_test_gpu(const TestGpuOptions& options) {
  TestGpu gpu;
  gpu.sink = std::make_shared<CapturingSink>();
  StartupWindow window;
  window.inner_size = [size = options.window]() -> Result<WindowSize> { return size; };
  // The factory captures gpu and options by reference, so it is only valid while this call runs.
  window.make_surface = [&]() -> Result<std::unique_ptr<OffscreenSurface>> {
    auto surface = std::make_unique<OffscreenSurface>(gpu.sink);
    if (options.capabilities) surface->inject_capabilities(*options.capabilities);
    // The pointer is taken before ownership moves out in the returned unique_ptr.
    gpu.surface = surface.get();
    return surface;
  };
  StartupOptions startup;
  startup.events = options.events;
  auto state = start_gpu(window, startup);
  EXPECT_TRUE(state.ok()) << (state.ok() ? "" : state.error());
  if (state.ok()) {
    gpu.state = *state;
    // The hook holds only a weak reference, so it never keeps the GpuState alive. Once the state
    // is gone, settling does nothing.
    gpu.sink->set_settle([weak = std::weak_ptr<GpuState>(gpu.state)] {
      if (auto alive = weak.lock()) alive->surface().wait_presented();
    });
  }
  return gpu;
}

TestGpu four_by_four() {
  auto gpu = start_test_gpu();
  gpu.state->set_canvas_size(4, 4);
  gpu.state->set_preview_rect_locked(0, 0, 4, 4);
  // Waiting here hands over the frames from the canvas and preview set-up before the caller can
  // swap the sink.
  gpu.surface->wait_presented();
  return gpu;
}

ClipTransform with_opacity(float opacity) {
  ClipTransform t;
  t.opacity = opacity;
  return t;
}

std::vector<std::uint8_t> solid(std::uint32_t width, std::uint32_t height, Rgba colour) {
  std::vector<std::uint8_t> pixels;
  pixels.reserve(std::size_t{width} * height * 4);
  // The 4 colour bytes are repeated width × height times. For example, 4 × 4 gives 64 bytes.
  for (std::uint32_t i = 0; i < width * height; ++i) pixels.insert(pixels.end(), colour.begin(), colour.end());
  return pixels;
}

}  // namespace velto::gpu::testing
