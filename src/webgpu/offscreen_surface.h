#pragma once
// The window's GPU surface, offscreen: a render-target texture of the window's size. Acquiring gives
// that texture; presenting copies it into a mapped buffer and hands the pixels to a FrameSink (the
// preview widget beneath the page, or the headless PNG writer) without waiting for the main thread.
// It reports formats, present modes and alpha modes like a real surface so start-up checks run.
//
// configure, acquire and present are called under GpuState's render lock (or by start-up before
// anyone else sees the surface); the test hooks and set_frame_sink may be called from any thread.

#include "base/frame_sink.h"
#include "base/result.h"
#include "webgpu/gpu_device.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace velto::gpu {

struct SurfaceCapabilities {
  std::vector<WGPUTextureFormat> formats;
  std::vector<WGPUPresentMode> present_modes;
  std::vector<WGPUCompositeAlphaMode> alpha_modes;
};

struct SurfaceConfig {
  WGPUTextureUsage usage = WGPUTextureUsage_RenderAttachment;
  WGPUTextureFormat format = WGPUTextureFormat_Undefined;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  WGPUPresentMode present_mode = WGPUPresentMode_Fifo;
  std::uint32_t desired_maximum_frame_latency = 2;
  WGPUCompositeAlphaMode alpha_mode = WGPUCompositeAlphaMode_Opaque;
  std::vector<WGPUTextureFormat> view_formats;
};

enum class AcquireFailure : std::uint8_t { Timeout, Outdated, Lost, OutOfMemory };
const char* acquire_failure_name(AcquireFailure failure) noexcept;

class OffscreenSurface {
 public:
  explicit OffscreenSurface(std::shared_ptr<FrameSink> sink = nullptr);

  // What the surface supports: sRGB and linear BGRA8/RGBA8, Fifo, Opaque; or the injected lists.
  SurfaceCapabilities capabilities() const;

  // (Re)creates the render target at the configured size and format. Fails, keeping the previous
  // target, for a format it cannot hand to a frame sink or a size beyond the device's limits.
  Result<void> configure(const GpuDevice& gpu, const SurfaceConfig& config);

  // The texture to draw the next frame into (owned by the surface), or the injected failure.
  std::variant<WGPUTexture, AcquireFailure> acquire();

  // Copies the target into the readback buffer, waits for the GPU (not for the main thread) and
  // hands the pixels to the frame sink. Without a sink the frame is still read back and counted.
  void present(const GpuDevice& gpu);

  void set_frame_sink(std::shared_ptr<FrameSink> sink);
  std::uint64_t presented_count() const;
  // Nanoseconds the last present spent copying and mapping the pixels, after the frame was drawn
  // (for the benchmark).
  std::uint64_t last_readback_ns() const;

  // Test hooks: other capability lists (empty ones too), and failures for the next acquires.
  void inject_capabilities(SurfaceCapabilities capabilities);
  void inject_acquire_failures(std::vector<AcquireFailure> failures);

 private:
  mutable std::mutex mutex_;  // guards the hooks, the sink and the counters
  std::shared_ptr<FrameSink> sink_;
  std::optional<SurfaceCapabilities> injected_;
  std::deque<AcquireFailure> acquire_failures_;
  std::uint64_t presented_ = 0;
  std::uint64_t last_readback_ns_ = 0;

  // Touched only under the render lock.
  Texture target_;
  Buffer readback_;
  std::uint64_t readback_size_ = 0;
  SurfaceConfig config_;
};

}  // namespace velto::gpu
