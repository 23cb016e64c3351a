#pragma once
// GpuState's compiled-pipeline map: the 64-digit lowercase SHA-256 of a WGSL text to its shared
// CompiledGraph. Entries are added or replaced, never removed, while the program runs.
//
// Lock order: taken after the render lock (when held) and before the compile-results lock, which
// a hit's callback may take. Any thread.

#include "webgpu/compiled_graph.h"
#include "webgpu/lock_order.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace velto::gpu {

class CompiledGraphCache {
 public:
  // The entry under `key`, or null. On a hit `on_hit` runs while the map is still locked, so that
  // whatever it records is ordered with the look-up.
  template <class OnHit>
  std::shared_ptr<const CompiledGraph> find(const std::string& key, OnHit&& on_hit) {
    std::lock_guard<RankedMutex> hold(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    on_hit();
    return it->second;
  }

  // Stores `compiled` under `key`; an entry already there is replaced (and released when no
  // visual holds it any more).
  void insert(const std::string& key, std::shared_ptr<const CompiledGraph> compiled) {
    std::lock_guard<RankedMutex> hold(mutex_);
    entries_.insert_or_assign(key, std::move(compiled));
  }

  std::size_t size() {
    std::lock_guard<RankedMutex> hold(mutex_);
    return entries_.size();
  }

 private:
  RankedMutex mutex_{LockRank::CompiledGraphs};
  std::map<std::string, std::shared_ptr<const CompiledGraph>, std::less<>> entries_;
};

}  // namespace velto::gpu
