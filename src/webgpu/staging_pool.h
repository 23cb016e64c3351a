#pragma once
// Upload memory that stays mapped. A frame's pixels are written once, by their producer (the colour
// conversion, or one copy of caller bytes), straight into a buffer the GPU copies from; after the
// copy has been submitted the buffer is mapped again in the background and lent out anew. No
// buffer is made per frame once the pool holds one of each size in use.
//
// acquire may be called from any thread without any lock of GpuState; lend-outs of one size are
// independent of each other. Committing a lease (GpuState's upload) happens under the render lock.

#include "webgpu/wgpu_handles.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace velto::gpu {

struct StagingBuffer;

// Rows of upload memory are padded to what buffer-to-texture copies need.
constexpr std::uint32_t kCopyRowAlignment = 256;
std::uint32_t padded_row_bytes(std::uint32_t width) noexcept;

// One lent buffer: width × height RGBA8 pixels, `stride` bytes a row. Dropping it uncommitted gives
// the buffer back still mapped. Move-only.
class StagingLease {
 public:
  StagingLease() = default;
  StagingLease(StagingLease&&) noexcept;
  StagingLease& operator=(StagingLease&&) noexcept;
  StagingLease(const StagingLease&) = delete;
  StagingLease& operator=(const StagingLease&) = delete;
  ~StagingLease();

  bool valid() const noexcept { return data_ != nullptr; }
  std::uint8_t* data() const noexcept { return data_; }
  std::uint32_t width() const noexcept { return width_; }
  std::uint32_t height() const noexcept { return height_; }
  std::uint32_t stride() const noexcept { return stride_; }

 private:
  friend class StagingPool;
  void release() noexcept;
  std::shared_ptr<StagingBuffer> buffer_;
  std::uint8_t* data_ = nullptr;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t stride_ = 0;
};

class StagingPool {
 public:
  explicit StagingPool(WGPUDevice device);
  // Waits for the maps still pending, so no callback outlives the pool's device.
  ~StagingPool();
  StagingPool(const StagingPool&) = delete;
  StagingPool& operator=(const StagingPool&) = delete;

  // Mapped memory for width × height pixels; invalid for a zero size or when wgpu refuses.
  StagingLease acquire(std::uint32_t width, std::uint32_t height);

  // The lease's buffer, unmapped and ready to be the source of a copy. Then `recycle` once the
  // copy has been submitted (or dropped): the buffer is mapped again and lent out after the GPU
  // has read it.
  WGPUBuffer unmap_for_copy(const StagingLease& lease);
  void recycle(StagingLease lease);

  // Buffers made so far (for tests: reuse keeps this flat).
  std::size_t buffers_made() const;

 private:
  WGPUDevice device_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<StagingBuffer>> buffers_;
  std::size_t made_ = 0;
};

// A frame in upload memory that may be the source of more than one copy: unmapped for the first,
// kept while it may be copied again, and given back to the pool when replaced or dropped. The pool
// outlives it.
class KeptLease {
 public:
  KeptLease() = default;
  KeptLease(StagingPool& pool, StagingLease lease) noexcept : pool_(&pool), lease_(std::move(lease)) {}
  KeptLease(KeptLease&& other) noexcept;
  KeptLease& operator=(KeptLease&& other) noexcept;
  KeptLease(const KeptLease&) = delete;
  KeptLease& operator=(const KeptLease&) = delete;
  ~KeptLease() { reset(); }

  bool valid() const noexcept { return lease_.valid(); }
  std::uint32_t stride() const noexcept { return lease_.stride(); }
  // The buffer to copy from; unmaps it on first use. Submit every copy before the lease goes.
  WGPUBuffer buffer();
  void reset() noexcept;

 private:
  StagingPool* pool_ = nullptr;
  StagingLease lease_;
  WGPUBuffer buffer_ = nullptr;  // set once unmapped
};

}  // namespace velto::gpu
