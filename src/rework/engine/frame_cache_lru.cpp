/*
 * Decoded frames live in a hash map keyed by source and index, and a list records their use order.
 * Each map entry holds an iterator to its own list node, so a hit or a re-insert moves that key to
 * the back in constant time. Every public method locks the one mutex, and the `_locked` helpers
 * expect it held.
 */
#include "rework/engine/frame_cache_lru.h"

#include <functional>
#include <utility>

namespace velto::engine {

std::size_t FrameKeyHash::operator()(const FrameKey& key) const noexcept {
  return std::hash<std::string>{}(key.source) ^ (std::hash<std::int64_t>{}(key.index) * 0x9e3779b97f4a7c15ULL);
}

std::uint64_t frame_cost(const media::DecodedFrame& frame) noexcept {
  // The width is widened to 64 bits before multiplying, so a 1920×1080 frame costs 8,294,400 bytes
  // without 32-bit overflow.
  return std::uint64_t{frame.width} * std::uint64_t{frame.height} * 4U;
}

FoundFrame FrameCacheLru::find(const FrameKey& key) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(key);
  if (found == entries_.end()) return {};
  // Splice relinks the node in place, so the iterator stored in the entry stays valid.
  order_.splice(order_.end(), order_, found->second.position);
  return FoundFrame{found->second.frame, found->second.opaque};
}

void FrameCacheLru::insert(FrameKey key, SharedFrame frame, bool opaque) {
  if (!frame) return;
  std::lock_guard lock(mutex_);
  const std::uint64_t cost = frame_cost(*frame);
  auto found = entries_.find(key);
  if (found != entries_.end()) {
    // The old frame's cost leaves the total here; the new cost is added below on both paths.
    lower_used_locked(frame_cost(*found->second.frame));
    found->second.frame = std::move(frame);
    found->second.opaque = opaque;
    order_.splice(order_.end(), order_, found->second.position);
  } else {
    // The key is appended first so the entry can keep the iterator to its new node.
    order_.push_back(key);
    entries_.emplace(std::move(key), Entry{std::move(frame), std::prev(order_.end()), opaque});
  }
  used_ += cost;
  evict_locked();
}

void FrameCacheLru::set_budget_mb(std::uint32_t mb) {
  std::lock_guard lock(mutex_);
  budget_ = std::uint64_t{mb} * 1048576U;
  evict_locked();
}

void FrameCacheLru::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  order_.clear();
  used_ = 0;
}

std::uint64_t FrameCacheLru::used_bytes() {
  std::lock_guard lock(mutex_);
  return used_;
}

std::uint64_t FrameCacheLru::budget_bytes() {
  std::lock_guard lock(mutex_);
  return budget_;
}

bool FrameCacheLru::has_room(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  // Testing `bytes <= budget_` first keeps the subtraction from wrapping. With budget 100 and used
  // 60, 40 bytes fit and 41 do not.
  return bytes <= budget_ && used_ <= budget_ - bytes;
}

std::size_t FrameCacheLru::size() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void FrameCacheLru::evict_locked() {
  // The list and the map hold the same keys, so the front key is always found.
  while (used_ > budget_ && !order_.empty()) {
    auto found = entries_.find(order_.front());
    lower_used_locked(frame_cost(*found->second.frame));
    entries_.erase(found);
    order_.pop_front();
  }
}

}  // namespace velto::engine
