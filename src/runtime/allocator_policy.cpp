#include "runtime/allocator_policy.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velto {

bool apply_allocator_policy() noexcept {
#if defined(__GLIBC__)
  // Setting the threshold explicitly also turns off its adjustment on free (and the trim
  // threshold's, which stays at its 128 KiB default, so heap tops are returned sooner too).
  return mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes)) == 1;
#else
  return false;
#endif
}

}  // namespace velto
