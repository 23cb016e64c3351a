/*
 * Plays the part of a window surface without a window: frames are drawn into one owned target
 * texture, copied into pooled read-back buffers, mapped asynchronously and given to a frame sink
 * by a thread of its own. The render side records the copy (record_present), submits, then queues
 * the slot (queue_present); the hand-over thread takes queued maps in order, wraps the mapped
 * bytes in a lease and passes them to the sink. One mutex guards the queue, counters, sink,
 * latency and injected test state, while each slot's atomic busy flag decides its reuse. Nothing
 * is acquired or presented until configure has succeeded.
 */
#include "webgpu/offscreen_surface.h"

#include "webgpu/pipeline_objects.h"
#include "webgpu/surface_format.h"

#include <webgpu/wgpu.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace velto::gpu {

namespace {

// Buffer copies need rows aligned to 256 bytes.
constexpr std::uint64_t kRowAlignment = 256;

// Rounds width × 4 bytes up to a multiple of 256: width 100 gives 400 bytes, padded to 512.
std::uint64_t padded_row_bytes(std::uint32_t width) {
  const std::uint64_t row = std::uint64_t{width} * 4;
  return (row + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

}  // namespace

const char* acquire_failure_name(AcquireFailure failure) noexcept {
  switch (failure) {
    case AcquireFailure::Timeout: return "Timeout";
    case AcquireFailure::Outdated: return "Outdated";
    case AcquireFailure::Lost: return "Lost";
    case AcquireFailure::OutOfMemory: return "OutOfMemory";
  }
  // Reached only for a value outside the four enumerators.
  return "Unknown";
}

// One read-back buffer. Busy from the moment a frame is queued into it until the sink lets go of the
// frame; only then is it unmapped and offered again.
struct ReadbackSlot {
  Buffer buffer;
  std::uint64_t size = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;
  PixelOrder order = PixelOrder::Rgba8;
  // Set while a frame owns the slot; cleared by SlotLease, by a failed map, or by a present that
  // was never submitted.
  std::atomic<bool> busy{false};
  // Written by the map callback and polled by hand_over; record_present resets it to 0 for each
  // frame.
  std::atomic<int> map_status{0};  // 0 pending, 1 mapped, 2 failed
};

namespace {

// Keeps a mapped slot for a sink; unmaps it and frees it for reuse when the last holder goes.
class SlotLease {
 public:
  explicit SlotLease(std::shared_ptr<ReadbackSlot> slot) : slot_(std::move(slot)) {}
  SlotLease(const SlotLease&) = delete;
  SlotLease& operator=(const SlotLease&) = delete;
  // Runs when the last copy of the frame's storage is dropped, wherever the sink drops it; the
  // release store pairs with free_slot's acquire exchange, so the unmap comes before any reuse.
  ~SlotLease() {
    wgpuBufferUnmap(slot_->buffer.get());
    slot_->busy.store(false, std::memory_order_release);
  }

 private:
  std::shared_ptr<ReadbackSlot> slot_;
};

// Buffers kept for reuse: the frames in flight, the one the window shows and the one waiting to be
// shown, with room to spare. A frame that finds them all busy gets a buffer of its own.
constexpr std::size_t kPooledSlots = 6;

std::uint64_t now_ns() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

// The hand-over thread starts here and runs until the destructor stops it.
OffscreenSurface::OffscreenSurface(std::shared_ptr<FrameSink> sink)
    : sink_(std::move(sink)), hand_over_thread_([this] { hand_over_loop(); }) {}

// Setting stopping_ under the lock before notifying means the thread cannot miss the wake-up; it
// still hands over every queued frame before returning, so join waits for those.
OffscreenSurface::~OffscreenSurface() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queue_changed_.notify_all();
  hand_over_thread_.join();
}

SurfaceCapabilities OffscreenSurface::capabilities() const {
  std::lock_guard lock(mutex_);
  // Injected capabilities replace the defaults below.
  if (injected_) return *injected_;
  // sRGB RGBA8 first: the clips' own format, so that a bottom clip can be copied into the target.
  return SurfaceCapabilities{
      {WGPUTextureFormat_RGBA8UnormSrgb, WGPUTextureFormat_RGBA8Unorm, WGPUTextureFormat_BGRA8UnormSrgb,
       WGPUTextureFormat_BGRA8Unorm},
      {WGPUPresentMode_Fifo},
      {WGPUCompositeAlphaMode_Opaque}};
}

Result<void> OffscreenSurface::configure(const GpuDevice& gpu, const SurfaceConfig& config) {
  if (!is_presentable_format(config.format)) {
    return fail("the offscreen surface cannot present texture format " +
                std::to_string(static_cast<unsigned>(config.format)));
  }
  WGPULimits limits{};
  // When the limits cannot be read, the size check is skipped and texture creation decides.
  if (wgpuDeviceGetLimits(gpu.raw(), &limits) == WGPUStatus_Success &&
      (config.width > limits.maxTextureDimension2D || config.height > limits.maxTextureDimension2D)) {
    return fail("surface size " + std::to_string(config.width) + "x" + std::to_string(config.height) +
                " exceeds the device's maximum texture size " +
                std::to_string(limits.maxTextureDimension2D));
  }

  // CopySrc is needed for the read-back copy in record_present; CopyDst allows copies into the
  // target.
  Texture target = make_texture_2d(gpu.raw(), "surface texture",
                                   config.usage | WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst, config.format,
                                   config.width, config.height);
  if (!target) return fail("the surface texture could not be created");

  // Buffers of another size are not reused; one still busy lives on with its frame.
  if (padded_row_bytes(config.width) * config.height != padded_row_bytes(config_.width) * config_.height) {
    slots_.clear();
  }
  target_view_.reset(wgpuTextureCreateView(target.get(), nullptr));
  target_ = std::move(target);
  config_ = config;
  {
    std::lock_guard lock(mutex_);
    // Stored under the mutex because frame_latency reads it there.
    latency_ = config.desired_maximum_frame_latency;
  }
  return {};
}

std::variant<WGPUTexture, AcquireFailure> OffscreenSurface::acquire() {
  {
    std::lock_guard lock(mutex_);
    // Injected failures come first, one per call, before the target is looked at.
    if (!acquire_failures_.empty()) {
      const AcquireFailure failure = acquire_failures_.front();
      acquire_failures_.pop_front();
      return failure;
    }
  }
  if (!target_) return AcquireFailure::Outdated;  // never configured
  // The same texture is returned every frame; the target never rotates.
  return target_.get();
}

// Claims an idle pooled buffer of exactly `size` bytes by compare-and-swap, so only one caller can
// take a slot; otherwise makes a new buffer, counted in readback_made_, or returns null when
// creation fails.
std::shared_ptr<ReadbackSlot> OffscreenSurface::free_slot(const GpuDevice& gpu, std::uint64_t size) {
  for (const auto& slot : slots_) {
    bool idle = false;
    if (slot->size == size && slot->busy.compare_exchange_strong(idle, true, std::memory_order_acquire)) return slot;
  }
  WGPUBufferDescriptor desc{};
  desc.label = view_of("surface readback buffer");
  desc.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
  desc.size = size;
  auto slot = std::make_shared<ReadbackSlot>();
  slot->buffer.reset(wgpuDeviceCreateBuffer(gpu.raw(), &desc));
  if (!slot->buffer) return nullptr;
  slot->size = size;
  slot->busy.store(true);
  {
    std::lock_guard lock(mutex_);
    ++readback_made_;
  }
  // A buffer beyond the six pooled ones lives only as long as its frame.
  if (slots_.size() < kPooledSlots) slots_.push_back(slot);
  return slot;
}

// Returns an empty PendingPresent when unconfigured or without a buffer; a non-empty one must be
// passed to queue_present, which queues the slot or frees it.
OffscreenSurface::PendingPresent OffscreenSurface::record_present(const GpuDevice& gpu, WGPUCommandEncoder encoder) {
  if (!target_) return {};
  const std::uint32_t width = config_.width;
  const std::uint32_t height = config_.height;
  const std::uint64_t stride = padded_row_bytes(width);
  std::shared_ptr<ReadbackSlot> slot = free_slot(gpu, stride * height);
  if (!slot) {
    std::fprintf(stderr, "present: readback failed: no buffer\n");
    return {};
  }
  slot->width = width;
  slot->height = height;
  slot->stride = static_cast<std::uint32_t>(stride);
  // The sink learns the byte order of the pixels from the surface format.
  slot->order = is_bgra_format(config_.format) ? PixelOrder::Bgra8 : PixelOrder::Rgba8;
  // A reused slot still holds the status of its previous map.
  slot->map_status.store(0);

  WGPUTexelCopyTextureInfo source{};
  source.texture = target_.get();
  source.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferInfo destination{};
  destination.buffer = slot->buffer.get();
  destination.layout.offset = 0;
  destination.layout.bytesPerRow = static_cast<std::uint32_t>(stride);
  destination.layout.rowsPerImage = height;
  const WGPUExtent3D extent{width, height, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder, &source, &destination, &extent);
  // This timestamp becomes the queue entry's queued_at_ns, so read-back time counts from
  // recording, not from submission.
  return PendingPresent{std::move(slot), now_ns()};
}

void OffscreenSurface::queue_present(const GpuDevice& gpu, PendingPresent pending, bool submitted) {
  if (!pending.slot) return;
  // A copy that was never submitted must not be mapped, so the slot is freed at once.
  if (!submitted) {
    pending.slot->busy.store(false, std::memory_order_release);
    return;
  }
  WGPUBufferMapCallbackInfo info{};
  // AllowSpontaneous lets the callback run on whatever thread completes the map, including inside
  // wgpuDevicePoll on the hand-over thread.
  info.mode = WGPUCallbackMode_AllowSpontaneous;
  info.callback = [](WGPUMapAsyncStatus status, WGPUStringView message, void* userdata, void*) {
    auto* mapped = static_cast<ReadbackSlot*>(userdata);
    if (status != WGPUMapAsyncStatus_Success) {
      std::fprintf(stderr, "present: readback failed: %s\n", one_line(to_string(message)).c_str());
    }
    // The release store publishes the final status that hand_over's acquire loads wait for.
    mapped->map_status.store(status == WGPUMapAsyncStatus_Success ? 1 : 2, std::memory_order_release);
  };
  info.userdata1 = pending.slot.get();  // the queue entry keeps the slot until the callback has run
  WGPUBuffer buffer = pending.slot->buffer.get();
  const std::uint64_t bytes = pending.slot->size;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Queued{std::move(pending.slot), gpu.raw(), pending.recorded_at_ns});
    // presented_ counts queued frames; wait_presented compares it with handed_over_.
    ++presented_;
  }
  wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, bytes, info);
  queue_changed_.notify_all();
}

// The single-call path: its own encoder, recorded, finished, submitted and queued at once.
void OffscreenSurface::present(const GpuDevice& gpu) {
  CommandEncoder encoder{wgpuDeviceCreateCommandEncoder(gpu.raw(), nullptr)};
  PendingPresent pending = record_present(gpu, encoder.get());
  if (!pending.slot) return;
  CommandBuffer commands{wgpuCommandEncoderFinish(encoder.get(), nullptr)};
  WGPUCommandBuffer raw_commands = commands.get();
  wgpuQueueSubmit(gpu.raw_queue(), 1, &raw_commands);
  queue_present(gpu, std::move(pending), true);
}

void OffscreenSurface::hand_over_loop() {
  for (;;) {
    Queued next;
    {
      std::unique_lock lock(mutex_);
      queue_changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and everything handed over
      // The entry is copied and stays queued during the hand-over, so wait_for_room and
      // wait_presented still count it until the sink returns, and its slot reference keeps
      // userdata valid.
      next = queue_.front();
    }
    hand_over(std::move(next));
    {
      std::lock_guard lock(mutex_);
      queue_.pop_front();
      ++handed_over_;
    }
    queue_changed_.notify_all();
  }
}

void OffscreenSurface::hand_over(Queued queued) {
  ReadbackSlot& slot = *queued.slot;
  // The map completes once the copy's submission has run. A blocking poll would hold wgpu's fence
  // lock for the whole wait and stall the next frame's submissions, so poll without blocking.
  while (slot.map_status.load(std::memory_order_acquire) == 0) {
    wgpuDevicePoll(queued.device, false, nullptr);
    if (slot.map_status.load(std::memory_order_acquire) == 0) {
      // Sleeps only while the status is still pending after a poll, 200 microseconds a round.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  const std::uint64_t mapped_at = now_ns();
  {
    std::lock_guard lock(mutex_);
    last_readback_ns_ = mapped_at - queued.queued_at_ns;
  }
  // Status 2, a failed map: the sink gets nothing and the slot is freed without an unmap.
  if (slot.map_status.load() != 1) {
    slot.busy.store(false, std::memory_order_release);
    return;
  }
  const void* mapped = wgpuBufferGetConstMappedRange(slot.buffer.get(), 0, slot.size);
  // No lease exists yet, so this path unmaps the buffer itself.
  if (mapped == nullptr) {
    wgpuBufferUnmap(slot.buffer.get());
    slot.busy.store(false, std::memory_order_release);
    return;
  }
  PresentedFrame frame;
  frame.width = slot.width;
  frame.height = slot.height;
  frame.stride = slot.stride;
  frame.order = slot.order;
  frame.pixels = std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(mapped), slot.size);
  // The buffer stays mapped while any copy of the storage lives; the last copy to go unmaps it and
  // frees the slot.
  frame.storage = std::make_shared<const SlotLease>(std::move(queued.slot));

  std::shared_ptr<FrameSink> sink;
  {
    std::lock_guard lock(mutex_);
    sink = sink_;
  }
  if (sink) sink->present_frame(std::move(frame));
  frame = PresentedFrame{};  // a sink that did not keep the frame frees its buffer here
  const std::uint64_t done_at = now_ns();
  // Totals: read-back from recording to mapping, hand-over from mapping to the sink's return.
  std::lock_guard lock(mutex_);
  ++totals_.frames;
  totals_.readback_ns += mapped_at - queued.queued_at_ns;
  totals_.handover_ns += done_at - mapped_at;
}

std::size_t OffscreenSurface::frame_latency() const {
  std::lock_guard lock(mutex_);
  // A configured latency of 0 is treated as 1.
  return std::max<std::size_t>(latency_, 1);
}

// Blocks until at most `frames` frames await hand-over, the one being handed over included.
void OffscreenSurface::wait_for_room(std::size_t frames) {
  std::unique_lock lock(mutex_);
  queue_changed_.wait(lock, [&] { return queue_.size() <= frames; });
}

void OffscreenSurface::wait_presented() {
  std::unique_lock lock(mutex_);
  // Only frames presented before this call are waited for; later presents do not extend the wait.
  const std::uint64_t target = presented_;
  queue_changed_.wait(lock, [&] { return handed_over_ >= target; });
}

void OffscreenSurface::set_frame_sink(std::shared_ptr<FrameSink> sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

std::uint64_t OffscreenSurface::presented_count() const {
  std::lock_guard lock(mutex_);
  return presented_;
}

std::uint64_t OffscreenSurface::last_readback_ns() const {
  std::lock_guard lock(mutex_);
  return last_readback_ns_;
}

OffscreenSurface::PresentTotals OffscreenSurface::present_totals() const {
  std::lock_guard lock(mutex_);
  return totals_;
}

std::size_t OffscreenSurface::readback_buffers_made() const {
  std::lock_guard lock(mutex_);
  return readback_made_;
}

void OffscreenSurface::inject_capabilities(SurfaceCapabilities capabilities) {
  std::lock_guard lock(mutex_);
  // Replaces what capabilities reports until injected again.
  injected_ = std::move(capabilities);
}

void OffscreenSurface::inject_acquire_failures(std::vector<AcquireFailure> failures) {
  std::lock_guard lock(mutex_);
  // Appended after any failures still waiting; acquire returns them in order.
  acquire_failures_.insert(acquire_failures_.end(), failures.begin(), failures.end());
}

}  // namespace velto::gpu
