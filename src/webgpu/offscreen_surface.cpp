#include "webgpu/offscreen_surface.h"

#include "webgpu/surface_format.h"

#include <webgpu/wgpu.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace velto::gpu {

namespace {

// Buffer copies need rows aligned to 256 bytes.
constexpr std::uint64_t kRowAlignment = 256;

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
  return "Unknown";
}

OffscreenSurface::OffscreenSurface(std::shared_ptr<FrameSink> sink) : sink_(std::move(sink)) {}

SurfaceCapabilities OffscreenSurface::capabilities() const {
  std::lock_guard lock(mutex_);
  if (injected_) return *injected_;
  return SurfaceCapabilities{
      {WGPUTextureFormat_BGRA8UnormSrgb, WGPUTextureFormat_BGRA8Unorm, WGPUTextureFormat_RGBA8UnormSrgb,
       WGPUTextureFormat_RGBA8Unorm},
      {WGPUPresentMode_Fifo},
      {WGPUCompositeAlphaMode_Opaque}};
}

Result<void> OffscreenSurface::configure(const GpuDevice& gpu, const SurfaceConfig& config) {
  if (!is_presentable_format(config.format)) {
    return fail("the offscreen surface cannot present texture format " +
                std::to_string(static_cast<unsigned>(config.format)));
  }
  WGPULimits limits{};
  if (wgpuDeviceGetLimits(gpu.raw(), &limits) == WGPUStatus_Success &&
      (config.width > limits.maxTextureDimension2D || config.height > limits.maxTextureDimension2D)) {
    return fail("surface size " + std::to_string(config.width) + "x" + std::to_string(config.height) +
                " exceeds the device's maximum texture size " +
                std::to_string(limits.maxTextureDimension2D));
  }

  WGPUTextureDescriptor desc{};
  desc.label = view_of("surface texture");
  desc.usage = config.usage | WGPUTextureUsage_CopySrc;
  desc.dimension = WGPUTextureDimension_2D;
  desc.size = {config.width, config.height, 1};
  desc.format = config.format;
  desc.mipLevelCount = 1;
  desc.sampleCount = 1;
  Texture target{wgpuDeviceCreateTexture(gpu.raw(), &desc)};
  if (!target) return fail("the surface texture could not be created");

  const std::uint64_t size = padded_row_bytes(config.width) * config.height;
  if (size != readback_size_) {
    WGPUBufferDescriptor buffer_desc{};
    buffer_desc.label = view_of("surface readback buffer");
    buffer_desc.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
    buffer_desc.size = size;
    Buffer readback{wgpuDeviceCreateBuffer(gpu.raw(), &buffer_desc)};
    if (!readback) return fail("the surface readback buffer could not be created");
    readback_ = std::move(readback);
    readback_size_ = size;
  }
  target_ = std::move(target);
  config_ = config;
  return {};
}

std::variant<WGPUTexture, AcquireFailure> OffscreenSurface::acquire() {
  {
    std::lock_guard lock(mutex_);
    if (!acquire_failures_.empty()) {
      const AcquireFailure failure = acquire_failures_.front();
      acquire_failures_.pop_front();
      return failure;
    }
  }
  if (!target_) return AcquireFailure::Outdated;  // never configured
  return target_.get();
}

void OffscreenSurface::present(const GpuDevice& gpu) {
  if (!target_ || !readback_) return;
  // Let the frame's own drawing finish first, so the readback figure is the copy and map alone.
  wgpuDevicePoll(gpu.raw(), true, nullptr);
  const auto started = std::chrono::steady_clock::now();
  const std::uint32_t width = config_.width;
  const std::uint32_t height = config_.height;
  const std::uint64_t stride = padded_row_bytes(width);

  CommandEncoder encoder{wgpuDeviceCreateCommandEncoder(gpu.raw(), nullptr)};
  WGPUTexelCopyTextureInfo source{};
  source.texture = target_.get();
  source.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferInfo destination{};
  destination.buffer = readback_.get();
  destination.layout.offset = 0;
  destination.layout.bytesPerRow = static_cast<std::uint32_t>(stride);
  destination.layout.rowsPerImage = height;
  const WGPUExtent3D extent{width, height, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &source, &destination, &extent);
  CommandBuffer commands{wgpuCommandEncoderFinish(encoder.get(), nullptr)};
  WGPUCommandBuffer raw_commands = commands.get();
  wgpuQueueSubmit(gpu.raw_queue(), 1, &raw_commands);

  struct Mapping {
    std::atomic<bool> done{false};
    bool ok = false;
  } mapping;
  WGPUBufferMapCallbackInfo info{};
  info.mode = WGPUCallbackMode_AllowSpontaneous;
  info.callback = [](WGPUMapAsyncStatus status, WGPUStringView message, void* userdata, void*) {
    auto* out = static_cast<Mapping*>(userdata);
    out->ok = status == WGPUMapAsyncStatus_Success;
    if (!out->ok) std::fprintf(stderr, "present: readback failed: %s\n", one_line(to_string(message)).c_str());
    out->done.store(true, std::memory_order_release);
  };
  info.userdata1 = &mapping;
  const std::uint64_t bytes = stride * height;
  wgpuBufferMapAsync(readback_.get(), WGPUMapMode_Read, 0, bytes, info);
  gpu.wait(mapping.done);
  if (!mapping.ok) return;

  PresentedFrame frame;
  frame.width = width;
  frame.height = height;
  frame.stride = static_cast<std::uint32_t>(stride);
  frame.order = is_bgra_format(config_.format) ? PixelOrder::Bgra8 : PixelOrder::Rgba8;
  frame.pixels.resize(bytes);
  const void* mapped = wgpuBufferGetConstMappedRange(readback_.get(), 0, bytes);
  if (mapped != nullptr) std::memcpy(frame.pixels.data(), mapped, bytes);
  wgpuBufferUnmap(readback_.get());
  const auto elapsed = std::chrono::steady_clock::now() - started;

  std::shared_ptr<FrameSink> sink;
  {
    std::lock_guard lock(mutex_);
    ++presented_;
    last_readback_ns_ = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    sink = sink_;
  }
  if (sink) sink->present_frame(std::move(frame));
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

void OffscreenSurface::inject_capabilities(SurfaceCapabilities capabilities) {
  std::lock_guard lock(mutex_);
  injected_ = std::move(capabilities);
}

void OffscreenSurface::inject_acquire_failures(std::vector<AcquireFailure> failures) {
  std::lock_guard lock(mutex_);
  acquire_failures_.insert(acquire_failures_.end(), failures.begin(), failures.end());
}

}  // namespace velto::gpu
