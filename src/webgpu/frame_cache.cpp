/*
 * Keeps composited frames in an index-ordered map with a running byte count checked against a
 * budget, plus a short list of let-go frames ("spares") whose textures can be reused. Frames
 * removed by one operation are gathered in locals declared before the lock guard, so their GPU
 * resources are destroyed only after the mutex is released. Frames removed by eviction, a range
 * kept, a clear or a replacement are offered as spares, while frames removed for size or by a
 * smaller budget are not. clears_ lets a composite that began before a clear be refused when it is
 * stored.
 */
#include "webgpu/frame_cache.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

namespace velto::gpu {

// Canvas 1920×1080 shown over 1280×720 gives 1280×720, and over 2000×800 it gives 1920×800.
CachedSize cached_frame_size(CachedSize canvas, CachedSize shown) noexcept {
  return CachedSize{std::max(std::min(canvas.width, shown.width), 1U), std::max(std::min(canvas.height, shown.height), 1U)};
}

CachedSize shown_area(float width, float height) noexcept {
  const auto side = [](float value) -> std::uint32_t {
    // The negated test also catches NaN and negatives. Past this point, 719.2 rounds up to 720.
    if (!(value > 1.0F)) return 1U;  // NaN too
    // A float at or beyond the uint32 range is clamped, because converting it out of range would
    // be undefined.
    if (value >= 4294967295.0F) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(std::ceil(value));
  };
  return CachedSize{side(width), side(height)};
}

bool fits_shown(const CachedFrame& frame, CachedSize shown) noexcept {
  // With no canvas given, the frame fits only when shown is at least its own size on both sides.
  const CachedSize canvas{frame.canvas_width == 0 ? frame.width : frame.canvas_width,
                          frame.canvas_height == 0 ? frame.height : frame.canvas_height};
  return cached_frame_size(canvas, shown) == CachedSize{frame.width, frame.height};
}

std::uint64_t cached_frame_cost(const CachedFrame& frame) noexcept {
  // Widened before multiplying, so 1920×1080 gives 8,294,400 bytes without 32-bit overflow.
  return std::uint64_t{frame.width} * std::uint64_t{frame.height} * 4U;
}

std::uint64_t FrameCache::cost_of(const Frames& frames) noexcept {
  std::uint64_t total = 0;
  for (const auto& entry : frames) total += cached_frame_cost(*entry.second);
  return total;
}

std::shared_ptr<const CachedFrame> FrameCache::get(std::int64_t index, CachedSize shown) {
  std::shared_ptr<const CachedFrame> dropped;  // released after the lock
  std::lock_guard lock(mutex_);
  auto found = frames_.find(index);
  if (found == frames_.end()) return nullptr;
  if (fits_shown(*found->second, shown)) return found->second;
  dropped = std::move(found->second);
  frames_.erase(found);
  lower_used_locked(cached_frame_cost(*dropped));
  return nullptr;
}

void FrameCache::drop_unshown(CachedSize shown) {
  Frames removed;  // released after the lock
  std::lock_guard lock(mutex_);
  for (auto it = frames_.begin(); it != frames_.end();) {
    if (fits_shown(*it->second, shown)) {
      ++it;
    } else {
      auto next = std::next(it);
      // next is taken first because extract invalidates it. These frames are not offered as
      // spares.
      removed.insert(frames_.extract(it));
      it = next;
    }
  }
  lower_used_locked(cost_of(removed));
}

bool FrameCache::has_room(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  const std::uint64_t wanted =
      bytes > std::numeric_limits<std::uint64_t>::max() - used_ ? std::numeric_limits<std::uint64_t>::max() : used_ + bytes;
  return wanted <= budget_;
}

bool FrameCache::make_room_below(std::int64_t index, std::uint64_t bytes, bool keep_half_below) {
  Frames removed;  // released after the lock
  Released released;
  std::lock_guard lock(mutex_);
  // Written with a subtraction so that used + bytes cannot overflow.
  const auto fits = [&](std::uint64_t used) { return bytes <= budget_ && used <= budget_ - bytes; };
  if (fits(used_)) return true;
  const std::uint64_t kept = keep_half_below ? budget_ / 2 : 0;
  const auto split = frames_.lower_bound(index);
  std::uint64_t below = 0;
  // below is the cost of the frames that may go, those under index.
  for (auto it = frames_.begin(); it != split; ++it) below += cached_frame_cost(*it->second);
  // First how many of the lowest frames would have to go, so that none goes in vain.
  std::uint64_t used = used_;
  std::size_t going = 0;
  // This is a dry run that counts the lowest frames needed. For example, with budget 100, used 90,
  // bytes 30 and lowest costs 20, 20, the first frame brings used to 70, which fits, so going = 1.
  // It stops early once below falls to kept.
  for (auto it = frames_.begin(); it != split && !fits(used) && below > kept; ++it, ++going) {
    const std::uint64_t cost = cached_frame_cost(*it->second);
    used = cost > used ? 0 : used - cost;
    below = cost > below ? 0 : below - cost;
  }
  // When not even every frame that may go makes room, nothing is removed.
  if (!fits(used)) return false;
  // These are the same lowest frames the dry run counted, taken from the front.
  for (; going > 0; --going) {
    auto node = frames_.extract(frames_.begin());
    lower_used_locked(cached_frame_cost(*node.mapped()));
    removed.insert(std::move(node));
  }
  spare_locked(removed, released);
  return true;
}

void FrameCache::retain_range(std::int64_t start, std::int64_t end) {
  Frames removed;  // released after the lock
  Released released;
  std::lock_guard lock(mutex_);
  Frames kept;
  if (start < end) {
    auto first = frames_.lower_bound(start);
    const auto last = frames_.lower_bound(end);
    while (first != last) kept.insert(frames_.extract(first++));
  }
  removed = std::exchange(frames_, std::move(kept));
  lower_used_locked(cost_of(removed));
  spare_locked(removed, released);
}

void FrameCache::set_budget_mb(std::uint32_t mb) {
  Frames removed;  // released after the lock
  Released released;
  std::lock_guard lock(mutex_);
  budget_ = std::uint64_t{mb} * 1048576U;
  // The highest indexes go first. They are not spared, and spares that no longer fit are trimmed.
  while (used_ > budget_ && !frames_.empty()) {
    auto node = frames_.extract(std::prev(frames_.end()));
    lower_used_locked(cached_frame_cost(*node.mapped()));
    removed.insert(std::move(node));
  }
  trim_spares_locked(released);
}

void FrameCache::clear() {
  Frames removed;  // released after the lock
  Released released;
  std::lock_guard lock(mutex_);
  removed = std::exchange(frames_, {});
  used_ = 0;
  // An insert_unless_cleared holding the old count is refused from now on.
  ++clears_;
  spare_locked(removed, released);
}

void FrameCache::insert_locked(std::int64_t index, std::shared_ptr<const CachedFrame> frame, Released& released) {
  // A nullptr placeholder lets the old frame's cost come off before the new one's is added.
  auto [at, inserted] = frames_.try_emplace(index, nullptr);
  if (!inserted) lower_used_locked(cached_frame_cost(*at->second));
  used_ += cached_frame_cost(*frame);
  std::shared_ptr<const CachedFrame> replaced = std::exchange(at->second, std::move(frame));
  // Trimming first means the replaced frame is judged against the room left after the new one.
  trim_spares_locked(released);
  if (replaced) spare_locked(std::move(replaced), released);
}

void FrameCache::insert(std::int64_t index, std::shared_ptr<const CachedFrame> frame) {
  if (!frame) return;
  Released released;
  std::lock_guard lock(mutex_);
  insert_locked(index, std::move(frame), released);
}

std::uint64_t FrameCache::clear_count() {
  std::lock_guard lock(mutex_);
  return clears_;
}

bool FrameCache::insert_unless_cleared(std::int64_t index, std::shared_ptr<const CachedFrame> frame,
                                       std::uint64_t clears) {
  if (!frame) return false;
  Released released;
  std::lock_guard lock(mutex_);
  if (clears != clears_) return false;
  insert_locked(index, std::move(frame), released);
  return true;
}

void FrameCache::spare_locked(std::shared_ptr<const CachedFrame> frame, Released& released) {
  const std::uint64_t cost = cached_frame_cost(*frame);
  // This checks cost + used + spare bytes ≤ budget without overflow. A frame a reader still holds
  // cannot be rewritten, so it is released instead.
  const bool fits = cost <= budget_ && used_ <= budget_ - cost && spare_bytes_ <= budget_ - cost - used_;
  if (!fits || frame.use_count() > 1) {
    released.push_back(std::move(frame));
    return;
  }
  // When the list is full, the oldest spare at the front is released.
  if (spares_.size() >= kMostSpares) {
    spare_bytes_ -= cached_frame_cost(*spares_.front());
    released.push_back(std::move(spares_.front()));
    spares_.erase(spares_.begin());
  }
  spare_bytes_ += cost;
  spares_.push_back(std::move(frame));
}

void FrameCache::spare_locked(Frames& frames, Released& released) {
  // The lowest first: those played longest ago are the oldest spares.
  for (auto& entry : frames) spare_locked(std::move(entry.second), released);
  frames.clear();
}

void FrameCache::trim_spares_locked(Released& released) {
  std::size_t going = 0;
  // used_ > budget_ is tested first so that budget_ - used_ never underflows.
  while (going < spares_.size() && (used_ > budget_ || spare_bytes_ > budget_ - used_)) {
    spare_bytes_ -= cached_frame_cost(*spares_[going]);
    released.push_back(std::move(spares_[going]));
    ++going;
  }
  spares_.erase(spares_.begin(), spares_.begin() + static_cast<std::ptrdiff_t>(going));
}

std::shared_ptr<CachedFrame> FrameCache::take_spare(CachedSize size) {
  Released released;
  std::lock_guard lock(mutex_);
  // Newest first: the texture most likely still in the memory caches.
  for (auto it = spares_.rbegin(); it != spares_.rend(); ++it) {
    const CachedFrame& frame = **it;
    if (frame.width != size.width || frame.height != size.height) continue;
    spare_bytes_ -= cached_frame_cost(frame);
    std::shared_ptr<const CachedFrame> taken = std::move(*it);
    // std::next(it).base() is the forward iterator to the same element.
    spares_.erase(std::next(it).base());
    // A spare is held by nothing else (spare_locked), and only the cache hands out its frames.
    if (taken.use_count() > 1) {
      released.push_back(std::move(taken));
      return nullptr;
    }
    // Casting away const is sound here only because this is the sole owner.
    return std::const_pointer_cast<CachedFrame>(std::move(taken));
  }
  return nullptr;
}

// Each getter locks, so it returns a consistent value that may change as soon as it returns.
std::uint64_t FrameCache::used_bytes() {
  std::lock_guard lock(mutex_);
  return used_;
}

std::uint64_t FrameCache::budget_bytes() {
  std::lock_guard lock(mutex_);
  return budget_;
}

std::size_t FrameCache::size() {
  std::lock_guard lock(mutex_);
  return frames_.size();
}

std::size_t FrameCache::spare_count() {
  std::lock_guard lock(mutex_);
  return spares_.size();
}

}  // namespace velto::gpu
