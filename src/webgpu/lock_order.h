#pragma once
// GpuState's mutexes, each with its rank in the lock order. In debug builds every lock checks that
// the thread holds no lock of the same or a later rank, so an inversion aborts in tests instead of
// deadlocking once in the field. Release builds are plain std::mutex.

#include <cstdint>
#include <mutex>

namespace velto::gpu {

// The order: the render lock first; then the maps and the list; innermost the leaf locks, each
// taken alone (two leaves never nest).
enum class LockRank : std::uint8_t {
  Render = 0,
  CompiledGraphs = 1,
  ClipVisuals = 2,
  GraphVisuals = 3,
  DrawList = 4,
  CacheSources = 5,
  Leaf = 6,  // preview rectangle, canvas size, surface configuration, frame cache, compile results
};

class RankedMutex {
 public:
  explicit RankedMutex(LockRank rank) noexcept : rank_(rank) {}
  RankedMutex(const RankedMutex&) = delete;
  RankedMutex& operator=(const RankedMutex&) = delete;

  void lock();
  void unlock();

 private:
  std::mutex mutex_;
  LockRank rank_;
};

}  // namespace velto::gpu
