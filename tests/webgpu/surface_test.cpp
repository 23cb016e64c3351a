// The offscreen surface as the compositor uses it: failed acquires, resizes, and the lock order.

#include "gpu_test_support.h"

#include <gtest/gtest.h>

namespace velto::gpu {
namespace {

using testing::pixel_at;
using testing::Rgba;

// Each injected failure affects one acquire. It prints one stderr line naming its kind, and no
// frame reaches the sink.
TEST(Acquire, FailureKindIsPrintedAndNothingIsPresented) {
  auto gpu = testing::start_test_gpu();
  const std::pair<AcquireFailure, const char*> cases[] = {{AcquireFailure::Outdated, "Outdated"},
                                                          {AcquireFailure::Timeout, "Timeout"},
                                                          {AcquireFailure::Lost, "Lost"},
                                                          {AcquireFailure::OutOfMemory, "OutOfMemory"}};
  for (const auto& [failure, name] : cases) {
    gpu.surface->inject_acquire_failures({failure});
    const auto before = gpu.sink->count();
    ::testing::internal::CaptureStderr();
    gpu.state->render();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string("failed to acquire next swap chain texture: ") + name + "\n");
    EXPECT_EQ(gpu.sink->count(), before);
  }
  // The next drawing tries again.
  gpu.state->render();
  // After the four failures, this render acquires normally, so the sink's count goes from 0 to 1.
  EXPECT_EQ(gpu.sink->count(), 1U);
}

// A zero width or height becomes 1. Each resize also presents a frame at the new size, for example
// 0 × 3 gives 1 × 3.
TEST(ResizeSurface, FollowsTheWindowWithZeroAsOne) {
  auto gpu = testing::start_test_gpu();
  const std::pair<WindowSize, WindowSize> cases[] = {{{0, 0}, {1, 1}}, {{8, 2}, {8, 2}}, {{0, 3}, {1, 3}}};
  for (const auto& [asked, want] : cases) {
    gpu.state->resize_surface(asked.width, asked.height);
    EXPECT_EQ(gpu.state->surface_config().width, want.width);
    EXPECT_EQ(gpu.state->surface_config().height, want.height);
    const PresentedFrame frame = gpu.last_frame();
    EXPECT_EQ(frame.width, want.width);
    EXPECT_EQ(frame.height, want.height);
  }
}

// A width of 100000 is more than the device allows. The error is printed, and both the config and
// later frames stay 4 × 4.
TEST(ResizeSurface, SizeBeyondTheDeviceKeepsThePreviousSurface) {
  auto gpu = testing::start_test_gpu();
  ::testing::internal::CaptureStderr();
  gpu.state->resize_surface(100000, 4);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("resize_surface: kept 4x4:", 0), 0U) << err;
  EXPECT_EQ(gpu.state->surface_config().width, 4U);
  EXPECT_EQ(gpu.last_frame().width, 4U);  // and it still draws
}

#ifndef NDEBUG
// Debug builds only. Taking the Render-rank mutex while the ClipVisuals-rank one is held aborts
// with "lock order violated".
TEST(LockOrderDeathTest, TakingTheRenderLockUnderAMapLockAborts) {
  EXPECT_DEATH(
      {
        RankedMutex map(LockRank::ClipVisuals);
        RankedMutex render(LockRank::Render);
        std::lock_guard outer(map);
        std::lock_guard inner(render);
      },
      "lock order violated");
  // Two Leaf-rank mutexes may not be nested either, even when they are different objects.
  EXPECT_DEATH(
      {
        RankedMutex rect(LockRank::Leaf);
        RankedMutex canvas(LockRank::Leaf);
        std::lock_guard outer(rect);
        std::lock_guard inner(canvas);
      },
      "lock order violated");
}
#endif

}  // namespace
}  // namespace velto::gpu
