#pragma once
// The GPU frame cache: frames of the first timeline composited ahead of the playhead, by frame
// index in ascending order, with a running byte count (width × height × 4 per frame) and a budget.
// The budget is 0 until the first one is set, so nothing fits before it.
//
// A frame is composited at the size the preview shows its canvas at (cached_frame_size), never
// larger. Lookups name the area the preview shows now: a frame of another size (made for an
// earlier preview rectangle or surface) is never handed out, and is dropped when found.
//
// Threads: every operation takes the cache's own mutex for its whole body and takes no other lock
// while holding it; callers that also hold the render lock take it first.

#include "webgpu/wgpu_handles.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace velto::gpu {

// One composited frame. Shared: a reader holding it keeps its GPU resources alive after the cache
// dropped its own reference.
struct CachedFrame {
  Texture texture;          // kCacheFrameFormat (cache_sources.h); RENDER_ATTACHMENT, TEXTURE_BINDING, COPY_DST
  BindGroup bind_group;     // quad pipeline: the texture's view, the sampler, the uniform buffer
  Buffer uniform_buffer;    // 80 bytes, rewritten by every presentation
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  // The canvas the frame shows (the first timeline's size); 0 when not given: the frame's own size.
  std::uint32_t canvas_width = 0;
  std::uint32_t canvas_height = 0;
};

struct CachedSize {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  bool operator==(const CachedSize&) const = default;
};

// The size a frame of `canvas` is cached at while the preview shows the canvas over an area of
// `shown` pixels: each side the smaller of the two, at least 1. A larger frame would cost more to
// composite, keep and present, and be shrunk to `shown` all the same.
CachedSize cached_frame_size(CachedSize canvas, CachedSize shown) noexcept;
// The area that a preview rectangle of `width` × `height` (surface pixels, as received) covers,
// each side rounded up and at least 1 (NaN and negative sides give 1).
CachedSize shown_area(float width, float height) noexcept;
// Whether `frame` is of the size its canvas is cached at with `shown`.
bool fits_shown(const CachedFrame& frame, CachedSize shown) noexcept;

// A picture of the first timeline that the frame loop draws, to be kept in the cache as frame
// `index` of a canvas of the given size (record_drawn_frame_copy, composite_into_cache.h).
struct DrawnFrameKeep {
  std::int64_t index = 0;
  std::uint32_t canvas_width = 1;
  std::uint32_t canvas_height = 1;
  // Whether frames below `index` may be dropped to make room for it (make_room_below, all of them
  // if need be): those of forward playback, played longer ago. Otherwise only the room left in the
  // budget is used.
  bool over_earlier = false;
  // Whether only a frame the cache let go may take the copy (FrameCache::take_spare): no new
  // texture is made for it.
  bool into_spare_only = false;
};

class FrameCache {
 public:
  // The frame at `index` when it is of the size that `shown` asks for (fits_shown); a frame of
  // another size is dropped and none is returned.
  std::shared_ptr<const CachedFrame> get(std::int64_t index, CachedSize shown);
  // Drops every frame not of the size that `shown` asks for.
  void drop_unshown(CachedSize shown);
  // Whether used bytes + `bytes` (saturating) fits the budget.
  bool has_room(std::uint64_t bytes);
  // Whether `bytes` more fit the budget once frames below `index` are dropped as far as needed,
  // lowest first (the frames played longest ago, when `index` is the playhead); frames from
  // `index` on stay, and with `keep_half_below` so do the frames below while they cost no more
  // than half the budget. Drops nothing when they fit already, or when they would not fit even
  // after every frame that may go.
  bool make_room_below(std::int64_t index, std::uint64_t bytes, bool keep_half_below);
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

  // A frame the cache let go (dropped to make room, replaced, or emptied by a clear or a range
  // kept) that nothing else holds, of `size`, for a new picture to be written over whole; it is
  // no longer counted as a spare. Null when there is none. Spares are kept only while they and
  // the cached frames together fit the budget, at most kMostSpares of them, the oldest going
  // first; frames dropped for another size shown, or by a budget made smaller, are not kept.
  std::shared_ptr<CachedFrame> take_spare(CachedSize size);
  static constexpr std::size_t kMostSpares = 8;

  std::uint64_t used_bytes();
  std::uint64_t budget_bytes();
  std::size_t size();
  std::size_t spare_count();

 private:
  using Frames = std::map<std::int64_t, std::shared_ptr<const CachedFrame>>;
  using Released = std::vector<std::shared_ptr<const CachedFrame>>;  // released after the lock
  // Keeps `frame`, which the cache let go, as a spare when it fits beside the cached frames;
  // what is not kept goes to `released`.
  void spare_locked(std::shared_ptr<const CachedFrame> frame, Released& released);
  void spare_locked(Frames& frames, Released& released);
  // Moves the oldest spares to `released` until the spares and the cached frames fit the budget.
  void trim_spares_locked(Released& released);
  void insert_locked(std::int64_t index, std::shared_ptr<const CachedFrame> frame, Released& released);
  void lower_used_locked(std::uint64_t bytes) noexcept { used_ = bytes > used_ ? 0 : used_ - bytes; }
  static std::uint64_t cost_of(const Frames& frames) noexcept;

  std::mutex mutex_;
  Frames frames_;
  std::uint64_t used_ = 0;
  std::uint64_t budget_ = 0;
  std::uint64_t clears_ = 0;
  std::vector<std::shared_ptr<const CachedFrame>> spares_;  // oldest first
  std::uint64_t spare_bytes_ = 0;
};

std::uint64_t cached_frame_cost(const CachedFrame& frame) noexcept;

}  // namespace velto::gpu
