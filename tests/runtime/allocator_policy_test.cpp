#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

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

#if defined(__GLIBC__) && VELTO_OWN_MALLOC
// glibc's heaps so far: malloc_info describes each in a <heap> element of its own.
int heap_count() {
  char* text = nullptr;
  std::size_t size = 0;
  {
    const std::unique_ptr<FILE, decltype(&std::fclose)> out(open_memstream(&text, &size), &std::fclose);
    if (!out || malloc_info(0, out.get()) != 0) return -1;
  }
  const std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
  int count = 0;
  const std::string_view xml(text, size);
  for (auto at = xml.find("<heap nr="); at != std::string_view::npos; at = xml.find("<heap nr=", at + 1)) ++count;
  return count;
}
#endif

// Without the cap, every thread that allocates while the others hold their blocks gets a heap of
// its own (up to eight per core), and each heap keeps what its thread freed.
TEST(AllocatorPolicy, ThreadsShareTheCappedHeaps) {
#if !defined(__GLIBC__) || !VELTO_OWN_MALLOC
  GTEST_SKIP() << "glibc's allocator is not the one in use";
#else
  ASSERT_TRUE(apply_allocator_policy());
  const int before = heap_count();
  ASSERT_GE(before, 1);

  constexpr int kThreads = 2 * kAllocatorArenas;
  std::latch all_hold_a_block(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&all_hold_a_block] {
        void* volatile block = std::malloc(1024);
        all_hold_a_block.arrive_and_wait();
        std::free(block);
      });
    }
  }
  EXPECT_LE(heap_count(), std::max(before, kAllocatorArenas));
#endif
}

}  // namespace
}  // namespace velto
