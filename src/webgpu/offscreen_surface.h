#pragma once
// The window's GPU surface, offscreen: a render-target texture of the window's size. Acquiring gives
// that texture; presenting queues a copy of it into a read-back buffer and returns at once. The
// surface's hand-over thread waits for the copy, maps the buffer and hands the mapped pixels to a
// FrameSink (the preview widget beneath the page, or the headless PNG writer), frames in order,
// without waiting for the main thread. So the caller can decode and upload the next frame while the
// GPU draws and reads back this one. Read-back buffers are reused: one whose frame a sink still
// holds is skipped, and a new one is made only when every buffer is busy.
// It reports formats, present modes and alpha modes like a real surface so start-up checks run.
//
// configure, acquire and present are called under GpuState's render lock (or by start-up before
// anyone else sees the surface) and never wait for a hand-over; the test hooks, set_frame_sink,
// the waits and the counters may be called from any thread.

#include "base/frame_sink.h"
#include "base/result.h"
#include "webgpu/gpu_device.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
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

struct ReadbackSlot;

class OffscreenSurface {
 public:
  explicit OffscreenSurface(std::shared_ptr<FrameSink> sink = nullptr);
  // Hands over every frame already presented, then stops the hand-over thread.
  ~OffscreenSurface();
  OffscreenSurface(const OffscreenSurface&) = delete;
  OffscreenSurface& operator=(const OffscreenSurface&) = delete;

  // What the surface supports: sRGB and linear BGRA8/RGBA8, Fifo, Opaque; or the injected lists.
  SurfaceCapabilities capabilities() const;

  // (Re)creates the render target at the configured size and format. Fails, keeping the previous
  // target, for a format it cannot hand to a frame sink or a size beyond the device's limits.
  Result<void> configure(const GpuDevice& gpu, const SurfaceConfig& config);

  // The texture to draw the next frame into (owned by the surface), or the injected failure.
  std::variant<WGPUTexture, AcquireFailure> acquire();

  // A view of the acquired texture, made once per configuration (null before the first).
  WGPUTextureView target_view() const noexcept { return target_view_.get(); }

  // Queues the copy of the target into a free read-back buffer and returns; the hand-over thread
  // gives the pixels to the frame sink once the GPU has written them. Without a sink the frame is
  // still read back. Counted as presented at once.
  void present(const GpuDevice& gpu);

  // The same in two steps, so that the read-back copy goes in the drawing's own submission:
  // record_present records the copy into `encoder` and gives the frame to pass to queue_present
  // once `encoder`'s commands are submitted (or dropped: `submitted` false frees the buffer and
  // presents nothing). queue_present returns at once, like present.
  struct PendingPresent {
    std::shared_ptr<ReadbackSlot> slot;
    std::uint64_t recorded_at_ns = 0;
  };
  PendingPresent record_present(const GpuDevice& gpu, WGPUCommandEncoder encoder);
  void queue_present(const GpuDevice& gpu, PendingPresent pending, bool submitted);

  // Blocks until every frame presented so far has been handed to the sink (or dropped).
  void wait_presented();
  // Blocks while more than `frames` frames wait for their hand-over: a drawing that runs ahead of
  // the read-back waits here (without the render lock) rather than queueing frames without end.
  // The usual limit is the configured frame latency (at least 1).
  void wait_for_room(std::size_t frames);
  std::size_t frame_latency() const;

  void set_frame_sink(std::shared_ptr<FrameSink> sink);
  std::uint64_t presented_count() const;
  // Nanoseconds the last handed-over frame spent from the queued copy until its pixels were mapped
  // (for the benchmark).
  std::uint64_t last_readback_ns() const;
  // Sums over every frame handed over (for the benchmark): time from the submission of its
  // read-back (with whatever drawing shares that submission) until its pixels were mapped, and in
  // the sink's present_frame.
  struct PresentTotals {
    std::uint64_t frames = 0;
    std::uint64_t readback_ns = 0;
    std::uint64_t handover_ns = 0;
  };
  PresentTotals present_totals() const;
  // Read-back buffers made so far (for tests: reuse means this stays small).
  std::size_t readback_buffers_made() const;

  // Test hooks: other capability lists (empty ones too), and failures for the next acquires.
  void inject_capabilities(SurfaceCapabilities capabilities);
  void inject_acquire_failures(std::vector<AcquireFailure> failures);

 private:
  struct Queued {
    std::shared_ptr<ReadbackSlot> slot;
    WGPUDevice device = nullptr;  // GpuState keeps the device beyond the surface
    std::uint64_t queued_at_ns = 0;
  };
  void hand_over_loop();
  void hand_over(Queued queued);
  std::shared_ptr<ReadbackSlot> free_slot(const GpuDevice& gpu, std::uint64_t size);

  mutable std::mutex mutex_;  // guards the hooks, the sink, the counters and the hand-over queue
  std::condition_variable queue_changed_;
  std::shared_ptr<FrameSink> sink_;
  std::optional<SurfaceCapabilities> injected_;
  std::deque<AcquireFailure> acquire_failures_;
  std::uint64_t presented_ = 0;
  std::uint64_t handed_over_ = 0;  // frames that left the queue (to the sink, or dropped)
  std::uint64_t last_readback_ns_ = 0;
  PresentTotals totals_;
  std::size_t readback_made_ = 0;
  std::deque<Queued> queue_;
  bool stopping_ = false;
  std::uint32_t latency_ = 2;  // the configuration's desired_maximum_frame_latency

  // Touched only under the render lock.
  Texture target_;
  TextureView target_view_;
  std::vector<std::shared_ptr<ReadbackSlot>> slots_;  // reusable buffers of the current size
  SurfaceConfig config_;

  std::thread hand_over_thread_;  // last: started after, and joined before, everything above
};

}  // namespace velto::gpu
