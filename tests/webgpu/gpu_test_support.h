#pragma once
// A GpuState on software Vulkan with a frame sink that keeps what was presented, for pixel tests.

#include "webgpu/gpu_startup.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto::gpu::testing {

// Frames reach the sink on the surface's hand-over thread; count() and last() first wait for every
// frame already presented when the sink was made by start_test_gpu.
class CapturingSink final : public FrameSink {
 public:
  void present_frame(PresentedFrame frame) override;
  std::uint64_t count() const;
  std::optional<PresentedFrame> last() const;
  void set_settle(std::function<void()> settle);

 private:
  void settle() const;
  std::function<void()> settle_;  // set once before frames flow
  mutable std::mutex mutex_;
  std::uint64_t count_ = 0;
  std::optional<PresentedFrame> last_;
};

using Rgba = std::array<std::uint8_t, 4>;
inline constexpr Rgba kBlack{0, 0, 0, 255};
inline constexpr Rgba kWhite{255, 255, 255, 255};
inline constexpr Rgba kRed{255, 0, 0, 255};
inline constexpr Rgba kGreen{0, 255, 0, 255};
inline constexpr Rgba kBlue{0, 0, 255, 255};
// The pixel at (x, y) of a presented frame as R, G, B, A whatever its byte order.
Rgba pixel_at(const PresentedFrame& frame, std::uint32_t x, std::uint32_t y);

struct TestGpu {
  std::shared_ptr<GpuState> state;
  std::shared_ptr<CapturingSink> sink;
  OffscreenSurface* surface = nullptr;  // owned by state

  PresentedFrame last_frame() const;
};

struct TestGpuOptions {
  WindowSize window{4, 4};
  std::optional<SurfaceCapabilities> capabilities;
  EventSink* events = nullptr;
};

// Keeps every emitted event, in order.
class RecordingEvents final : public EventSink {
 public:
  struct Event {
    std::string name;
    std::string payload;
  };
  void emit(std::string_view event, std::string payload) override;
  std::vector<Event> events() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

// Starts the GPU steps on a window of the given size; fails the calling test when start-up fails.
TestGpu start_test_gpu(const TestGpuOptions& options = {});

// start_test_gpu with canvas, preview rectangle and surface all 4 × 4, so that a 4 × 4 frame covers
// every pixel. The set-up's frames are handed over before it returns (a test may swap the sink).
TestGpu four_by_four();

// The identity placement at `opacity`.
ClipTransform with_opacity(float opacity);

// width × height pixels of one colour.
std::vector<std::uint8_t> solid(std::uint32_t width, std::uint32_t height, Rgba colour);

}  // namespace velto::gpu::testing
