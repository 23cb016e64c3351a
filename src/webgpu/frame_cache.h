#pragma once
// The GPU frame cache: frames of the first timeline composited ahead of the playhead, by frame
// index in ascending order, with a running byte count (width × height × 4 per frame) and a budget.
// The budget is 0 until the first one is set, so nothing fits before it.
//
// Threads: every operation takes the cache's own mutex for its whole body and takes no other lock
// while holding it; callers that also hold the render lock take it first.

#include "webgpu/wgpu_handles.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace velto::gpu {

// One composited frame. Shared: a reader holding it keeps its GPU resources alive after the cache
// dropped its own reference.
struct CachedFrame {
  Texture texture;          // kCacheFrameFormat (cache_sources.h); RENDER_ATTACHMENT, TEXTURE_BINDING, COPY_DST
  BindGroup bind_group;     // quad pipeline: the texture's view, the sampler, the uniform buffer
  Buffer uniform_buffer;    // 80 bytes, rewritten by every presentation
  std::uint32_t width = 1;
  std::uint32_t height = 1;
};

class FrameCache {
 public:
  std::shared_ptr<const CachedFrame> get(std::int64_t index);
  // Whether used bytes + `bytes` (saturating) fits the budget.
  bool has_room(std::uint64_t bytes);
  // Removes the frames below `index`.
  void evict_before(std::int64_t index);
  // Keeps only the frames in [start, end).
  void retain_range(std::int64_t start, std::int64_t end);
  // budget := mb × 1,048,576, then removes the highest frames while over it.
  void set_budget_mb(std::uint32_t mb);
  // Removes every frame; the budget stays.
  void clear();
  // Stores `frame` at `index` without testing the budget; a frame already there is replaced and
  // the byte count moves by the difference of their costs (equal sizes leave it as it was).
  void insert(std::int64_t index, std::shared_ptr<const CachedFrame> frame);
  // The number of clears so far. A composite reads it before it starts and stores its frame with
  // insert_unless_cleared, so a frame composited from content that a clear made stale in the
  // meantime is dropped instead of cached. False when it was dropped.
  std::uint64_t clear_count();
  bool insert_unless_cleared(std::int64_t index, std::shared_ptr<const CachedFrame> frame, std::uint64_t clears);

  std::uint64_t used_bytes();
  std::uint64_t budget_bytes();
  std::size_t size();

 private:
  using Frames = std::map<std::int64_t, std::shared_ptr<const CachedFrame>>;
  void insert_locked(std::int64_t index, std::shared_ptr<const CachedFrame> frame,
                     std::shared_ptr<const CachedFrame>& replaced);
  void lower_used_locked(std::uint64_t bytes) noexcept { used_ = bytes > used_ ? 0 : used_ - bytes; }
  static std::uint64_t cost_of(const Frames& frames) noexcept;

  std::mutex mutex_;
  Frames frames_;
  std::uint64_t used_ = 0;
  std::uint64_t budget_ = 0;
  std::uint64_t clears_ = 0;
};

std::uint64_t cached_frame_cost(const CachedFrame& frame) noexcept;

}  // namespace velto::gpu
