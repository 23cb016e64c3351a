#include <cstdlib>

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "runtime/allocator_policy.h"

#if defined(__SANITIZE_ADDRESS__)
#define VELTO_OWN_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELTO_OWN_MALLOC 0
#endif
#endif
#ifndef VELTO_OWN_MALLOC
#define VELTO_OWN_MALLOC 1
#endif

namespace velto {
namespace {

// Without the policy, freeing the first mapped block raises glibc's threshold above the block's
// size, and the same request the second time is carved out of the heap, which keeps it.
TEST(AllocatorPolicy, LargeBlocksKeepMappingsOfTheirOwnAfterAFree) {
#if !defined(__GLIBC__) || !VELTO_OWN_MALLOC
  GTEST_SKIP() << "glibc's allocator is not the one in use";
#else
  ASSERT_TRUE(apply_allocator_policy());
  constexpr std::size_t bytes = 1024 * 1024;
  static_assert(bytes >= kLargeBlockBytes);
  for (int round = 0; round < 3; ++round) {
    const std::size_t mapped_before = mallinfo2().hblkhd;
    void* volatile block = std::malloc(bytes);
    ASSERT_NE(block, nullptr);
    const std::size_t mapped_during = mallinfo2().hblkhd;
    std::free(block);
    EXPECT_GE(mapped_during, mapped_before + bytes) << "round " << round;
    EXPECT_EQ(mallinfo2().hblkhd, mapped_before) << "round " << round;
  }
#endif
}

}  // namespace
}  // namespace velto
