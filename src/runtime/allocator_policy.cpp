#include "runtime/allocator_policy.h"

#include <cstdlib>  // any C library header: it defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velto {

bool apply_allocator_policy() noexcept {
#if defined(__GLIBC__)
  // Unlike setting the mmap or trim threshold, this keeps glibc's adjustment of both on free.
  return mallopt(M_ARENA_MAX, kAllocatorArenas) == 1;
#else
  return false;
#endif
}

}  // namespace velto
