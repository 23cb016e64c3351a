#include "webgpu/lock_order.h"

#include <cstdio>
#include <cstdlib>

namespace velto::gpu {

#ifndef NDEBUG
namespace {
// Bit r set: this thread holds a lock of rank r. Ranks are few, and a thread holds each at most
// once (none of the locks is re-entrant).
thread_local std::uint32_t held_ranks = 0;
}  // namespace
#endif

void RankedMutex::lock() {
#ifndef NDEBUG
  const auto rank = static_cast<std::uint32_t>(rank_);
  if ((held_ranks >> rank) != 0) {
    std::fprintf(stderr, "gpu: lock order violated: taking rank %u while holding ranks 0x%x\n", rank,
                 held_ranks);
    std::abort();
  }
  mutex_.lock();
  held_ranks |= 1U << rank;
#else
  mutex_.lock();
#endif
}

void RankedMutex::unlock() {
#ifndef NDEBUG
  held_ranks &= ~(1U << static_cast<std::uint32_t>(rank_));
#endif
  mutex_.unlock();
}

}  // namespace velto::gpu
