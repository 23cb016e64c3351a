#pragma once
// GpuState's compiled-pipeline map: the 64-digit lowercase SHA-256 of a WGSL text to its shared
// CompiledGraph, bounded by least recent use.
//
// Every edit of a graph that changes its text (each step of dragging a colour-ramp stop) makes a
// new pipeline, so the map forgets: once it holds more than its capacity, the least recently used
// entries go, except those still used outside the map (by a graph visual, or a compile result on
// its way to one). Such an entry stays, so the visual's next update finds the very same object and
// is not rebuilt; when every entry is in use the map may hold more than its capacity.
//
// Lock order: taken after the render lock (when held) and before the compile-results lock, which
// a hit's callback may take. Any thread.

#include "webgpu/compiled_graph.h"
#include "webgpu/lock_order.h"

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace velto::gpu {

class CompiledGraphCache {
 public:
  // Enough for the graphs of a busy timeline and a few steps of undo; a pipeline costs a few
  // hundred KiB on a software rasteriser.
  static constexpr std::size_t kDefaultCapacity = 64;

  explicit CompiledGraphCache(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  // The entry under `key`, made the most recently used, or null. On a hit `on_hit` runs while the
  // map is still locked, so that whatever it records is ordered with the look-up.
  template <class OnHit>
  std::shared_ptr<const CompiledGraph> find(const std::string& key, OnHit&& on_hit) {
    std::lock_guard<RankedMutex> hold(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    recency_.splice(recency_.begin(), recency_, it->second.recency);
    on_hit();
    return it->second.compiled;
  }

  // Stores `compiled` under `key` as the most recently used entry (an entry already there is
  // replaced), then drops least recently used entries that nothing else holds while the map is
  // over its capacity. A dropped pipeline is released at once; the device frees it once its next
  // submission (the next frame drawn) has completed.
  void insert(const std::string& key, std::shared_ptr<const CompiledGraph> compiled) {
    std::lock_guard<RankedMutex> hold(mutex_);
    if (const auto it = entries_.find(key); it != entries_.end()) {
      it->second.compiled = std::move(compiled);
      recency_.splice(recency_.begin(), recency_, it->second.recency);
    } else {
      recency_.push_front(key);
      entries_.emplace(key, Entry{std::move(compiled), recency_.begin()});
    }
    evict_unused();
  }

  std::size_t size() {
    std::lock_guard<RankedMutex> hold(mutex_);
    return entries_.size();
  }

  std::size_t capacity() const noexcept { return capacity_; }

 private:
  struct Entry {
    std::shared_ptr<const CompiledGraph> compiled;
    std::list<std::string>::iterator recency;
  };

  // Oldest first. Only the map can hand out a new reference to an entry that it alone holds (any
  // other copy would come from another holder), so a use count of 1 read under the lock means the
  // entry is unused and stays so while it is dropped.
  void evict_unused() {
    for (auto it = recency_.end(); entries_.size() > capacity_ && it != recency_.begin();) {
      --it;
      const auto entry = entries_.find(*it);
      if (entry->second.compiled.use_count() > 1) continue;
      entries_.erase(entry);
      it = recency_.erase(it);
    }
  }

  const std::size_t capacity_;
  RankedMutex mutex_{LockRank::CompiledGraphs};
  std::list<std::string> recency_;  // keys, most recently used first
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace velto::gpu
