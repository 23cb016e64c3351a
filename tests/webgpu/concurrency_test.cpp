// The main thread (resize, rectangle, canvas, clear) racing a worker (uploads, draw lists, media
// preview): every path takes GpuState's locks in order (checked in debug builds), nothing
// deadlocks, and the last frame reflects the last state.

#include "gpu_test_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace velto::gpu {
namespace {

TEST(GpuStateConcurrency, MainThreadCommandsAndWorkerFramesInterleaveSafely) {
  auto gpu = testing::start_test_gpu();
  constexpr int kRounds = 25;
  const auto red = testing::solid(4, 4, {255, 0, 0, 255});
  const auto green = testing::solid(2, 2, {0, 255, 0, 255});

  std::thread worker([&] {
    for (int i = 0; i < kRounds; ++i) {
      gpu.state->upload_clip_frame("a", red, 4, 4, ClipTransform{}, false);
      gpu.state->upload_clip_frame("b", green, 2, 2, ClipTransform{}, false);
      gpu.state->set_active_clips({"a", "b"});
      if (i % 5 == 0) gpu.state->show_media_preview(red, 4, 4);
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    gpu.state->resize_surface(static_cast<std::uint32_t>(4 + i % 3), 4);
    gpu.state->set_preview_rect_locked(0, 0, 4, 4);
    gpu.state->set_canvas_size(4, 4);
    gpu.state->clear_draw_list();
    (void)gpu.state->has_clip_visual("a");
  }
  worker.join();

  gpu.state->resize_surface(4, 4);
  gpu.state->set_active_clips({"a"});
  EXPECT_EQ(testing::pixel_at(gpu.last_frame(), 1, 1), (testing::Rgba{255, 0, 0, 255}));
}

}  // namespace
}  // namespace velto::gpu
