#include "webgpu/staging_pool.h"

#include <webgpu/wgpu.h>

#include <algorithm>
#include <utility>
#include <thread>

namespace velto::gpu {

namespace {

enum State : int {
  kFree = 0,     // mapped, waiting to be lent
  kLent = 1,     // mapped, being written by a producer
  kCopying = 2,  // unmapped for a copy, not yet recycled
  kMapping = 3,  // map requested after the copy; the callback makes it free again
  kBroken = 4,   // unusable (a failed map, or unmapped and never recycled); dropped by the pool
};

// Buffers kept for reuse (about three per track in flight); beyond that a buffer serves one frame.
constexpr std::size_t kPooledBuffers = 12;

}  // namespace

struct StagingBuffer {
  Buffer buffer;
  std::uint64_t size = 0;
  bool pooled = true;
  std::atomic<int> state{kLent};
};

std::uint32_t padded_row_bytes(std::uint32_t width) noexcept {
  const std::uint64_t row = std::uint64_t{width} * 4;
  return static_cast<std::uint32_t>((row + kCopyRowAlignment - 1) / kCopyRowAlignment * kCopyRowAlignment);
}

StagingLease::StagingLease(StagingLease&& other) noexcept { *this = std::move(other); }

StagingLease& StagingLease::operator=(StagingLease&& other) noexcept {
  if (this != &other) {
    release();
    buffer_ = std::move(other.buffer_);
    data_ = std::exchange(other.data_, nullptr);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    stride_ = std::exchange(other.stride_, 0);
  }
  return *this;
}

StagingLease::~StagingLease() { release(); }

void StagingLease::release() noexcept {
  if (!buffer_) return;
  int lent = kLent;
  if (!buffer_->state.compare_exchange_strong(lent, kFree)) {
    int copying = kCopying;
    buffer_->state.compare_exchange_strong(copying, kBroken);
  }
  buffer_.reset();
  data_ = nullptr;
}

StagingPool::StagingPool(WGPUDevice device) : device_(device) {}

StagingPool::~StagingPool() {
  const auto mapping = [&] {
    std::lock_guard lock(mutex_);
    return std::any_of(buffers_.begin(), buffers_.end(), [](const auto& b) { return b->state.load() == kMapping; });
  };
  while (mapping()) {
    wgpuDevicePoll(device_, true, nullptr);
    std::this_thread::yield();
  }
}

StagingLease StagingPool::acquire(std::uint32_t width, std::uint32_t height) {
  StagingLease lease;
  if (width == 0 || height == 0) return lease;
  const std::uint32_t stride = padded_row_bytes(width);
  const std::uint64_t size = std::uint64_t{stride} * height;

  const auto take_free = [&]() -> std::shared_ptr<StagingBuffer> {
    std::lock_guard lock(mutex_);
    std::erase_if(buffers_, [](const auto& b) { return b->state.load() == kBroken; });
    for (const auto& candidate : buffers_) {
      int free = kFree;
      if (candidate->size == size && candidate->state.compare_exchange_strong(free, kLent)) return candidate;
    }
    return nullptr;
  };
  std::shared_ptr<StagingBuffer> buffer = take_free();
  if (!buffer) {
    // Maps that have completed are only reported during a poll.
    wgpuDevicePoll(device_, false, nullptr);
    buffer = take_free();
  }
  if (!buffer) {
    WGPUBufferDescriptor desc{};
    desc.label = view_of("clip upload staging buffer");
    desc.usage = WGPUBufferUsage_MapWrite | WGPUBufferUsage_CopySrc;
    desc.size = size;
    desc.mappedAtCreation = true;
    buffer = std::make_shared<StagingBuffer>();
    buffer->buffer.reset(wgpuDeviceCreateBuffer(device_, &desc));
    if (!buffer->buffer) return lease;
    buffer->size = size;
    std::lock_guard lock(mutex_);
    ++made_;
    if (buffers_.size() >= kPooledBuffers) {
      // Make room by dropping an idle buffer of another size.
      auto idle = std::find_if(buffers_.begin(), buffers_.end(),
                               [&](const auto& b) { return b->size != size && b->state.load() == kFree; });
      if (idle != buffers_.end()) buffers_.erase(idle);
    }
    buffer->pooled = buffers_.size() < kPooledBuffers;
    if (buffer->pooled) buffers_.push_back(buffer);
  }
  void* mapped = wgpuBufferGetMappedRange(buffer->buffer.get(), 0, size);
  if (mapped == nullptr) {
    buffer->state.store(kBroken);
    return lease;
  }
  lease.buffer_ = std::move(buffer);
  lease.data_ = static_cast<std::uint8_t*>(mapped);
  lease.width_ = width;
  lease.height_ = height;
  lease.stride_ = stride;
  return lease;
}

KeptLease::KeptLease(KeptLease&& other) noexcept
    : pool_(other.pool_), lease_(std::move(other.lease_)), buffer_(std::exchange(other.buffer_, nullptr)) {}

KeptLease& KeptLease::operator=(KeptLease&& other) noexcept {
  if (this != &other) {
    reset();
    pool_ = other.pool_;
    lease_ = std::move(other.lease_);
    buffer_ = std::exchange(other.buffer_, nullptr);
  }
  return *this;
}

WGPUBuffer KeptLease::buffer() {
  if (buffer_ == nullptr && lease_.valid()) buffer_ = pool_->unmap_for_copy(lease_);
  return buffer_;
}

void KeptLease::reset() noexcept {
  if (buffer_ != nullptr) {
    pool_->recycle(std::move(lease_));  // a lease never unmapped goes back still mapped
  }
  lease_ = StagingLease{};
  buffer_ = nullptr;
}

WGPUBuffer StagingPool::unmap_for_copy(const StagingLease& lease) {
  if (!lease.buffer_) return nullptr;
  lease.buffer_->state.store(kCopying);
  wgpuBufferUnmap(lease.buffer_->buffer.get());
  return lease.buffer_->buffer.get();
}

void StagingPool::recycle(StagingLease lease) {
  std::shared_ptr<StagingBuffer> buffer = std::move(lease.buffer_);
  lease.data_ = nullptr;
  if (!buffer) return;
  if (!buffer->pooled) return;  // served its one frame; wgpu keeps it until the copy has run
  int copying = kCopying;
  if (!buffer->state.compare_exchange_strong(copying, kMapping)) return;
  WGPUBufferMapCallbackInfo info{};
  info.mode = WGPUCallbackMode_AllowSpontaneous;
  info.callback = [](WGPUMapAsyncStatus status, WGPUStringView, void* userdata, void*) {
    // The pool keeps the buffer until this has run (its destructor waits for it).
    static_cast<StagingBuffer*>(userdata)->state.store(status == WGPUMapAsyncStatus_Success ? kFree : kBroken);
  };
  info.userdata1 = buffer.get();
  wgpuBufferMapAsync(buffer->buffer.get(), WGPUMapMode_Write, 0, buffer->size, info);
}

std::size_t StagingPool::buffers_made() const {
  std::lock_guard lock(mutex_);
  return made_;
}

}  // namespace velto::gpu
