// The main thread's redraws (rectangle, canvas, clear, resize) while the hand-over to the preview
// widget is held up: they return without waiting for it, also while a worker waits for room to
// queue its frames, and their frames still reach the sink afterwards, in order.

#include "gpu_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace velto::gpu {
namespace {

using namespace std::chrono_literals;
using testing::Rgba;

constexpr auto kGenerous = 60s;

// Holds every frame in present_frame until opened, as a hand-over stuck behind a slow read-back.
class GatedSink final : public FrameSink {
 public:
  void present_frame(PresentedFrame frame) override {
    std::unique_lock lock(mutex_);
    ++entered_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
    ++count_;
    last_ = std::move(frame);
    changed_.notify_all();
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool wait_entered(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kGenerous, [&] { return entered_ >= n; });
  }
  int count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  PresentedFrame last() {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int entered_ = 0;
  int count_ = 0;
  PresentedFrame last_;
};

// The GPU with the gated sink; the gate opens before anything is torn down, so a failed check
// never leaves the hand-over thread stuck.
struct GatedGpu {
  testing::TestGpu gpu = testing::start_test_gpu();
  std::shared_ptr<GatedSink> sink = std::make_shared<GatedSink>();
  GatedGpu() {
    gpu.state->set_canvas_size(4, 4);
    gpu.state->set_preview_rect_locked(0, 0, 4, 4);
    gpu.surface->wait_presented();
    gpu.surface->set_frame_sink(sink);
  }
  ~GatedGpu() { sink->open(); }
};

// Runs `step` on a thread of its own (the main thread's stand-in) and tells whether it returned
// while the gate was shut. If not, the gate opens so that the step can end.
bool returns(GatedSink& sink, const std::function<void()>& step) {
  auto done = std::async(std::launch::async, step);
  const bool returned = done.wait_for(kGenerous) == std::future_status::ready;
  if (!returned) sink.open();
  return returned;
}

TEST(MainThreadRedraws, ReturnWhileTheHandOverIsPendingAndTheirFramesFollowInOrder) {
  GatedGpu g;
  GpuState& state = *g.gpu.state;
  const auto red = testing::solid(4, 4, {255, 0, 0, 255});
  state.upload_clip_frame("clip", red, 4, 4, ClipTransform{}, false);
  state.set_active_clips({"clip"}, PresentWait::Queued);
  ASSERT_TRUE(g.sink->wait_entered(1));  // the red frame's hand-over now waits at the gate

  // A worker drawing ahead: its frames queue up behind the stuck one, and it waits for room
  // (never under the render lock).
  const std::uint64_t before = g.gpu.surface->presented_count();
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) state.set_active_clips({"clip"}, PresentWait::Queued);
  });
  // Every worker frame is queued, whether or not the worker is still waiting for room.
  for (auto until = std::chrono::steady_clock::now() + kGenerous;
       g.gpu.surface->presented_count() < before + 2 && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(5ms);
  }

  struct Redraw {
    const char* name;
    std::function<void()> step;
  };
  const Redraw redraws[] = {
      {"resize_surface", [&] { state.resize_surface(4, 4); }},
      {"set_canvas_size", [&] { state.set_canvas_size(4, 4); }},
      {"clear_draw_list", [&] { state.clear_draw_list(); }},
      {"set_preview_rect_locked", [&] { state.set_preview_rect_locked(0, 0, 2, 2); }},
  };
  for (const Redraw& r : redraws) EXPECT_TRUE(returns(*g.sink, r.step)) << r.name;
  EXPECT_EQ(g.sink->count(), 0);  // nothing has been handed over yet

  g.sink->open();
  worker.join();
  state.set_active_clips({"clip"}, PresentWait::HandedOver);  // the picture after all of them
  // Frames in order: the last is the red clip in the rectangle's top-left 2 × 2 only.
  const PresentedFrame last = g.sink->last();
  EXPECT_EQ(testing::pixel_at(last, 0, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(testing::pixel_at(last, 3, 3), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(static_cast<std::uint64_t>(g.sink->count()), g.gpu.surface->presented_count() - before + 1);
}

TEST(MainThreadRedraws, TheRedrawAfterAClearShowsTheClearedPicture) {
  GatedGpu g;
  GpuState& state = *g.gpu.state;
  state.upload_clip_frame("clip", testing::solid(4, 4, {0, 0, 255, 255}), 4, 4, ClipTransform{}, false);
  state.set_active_clips({"clip"}, PresentWait::Queued);
  ASSERT_TRUE(g.sink->wait_entered(1));
  ASSERT_TRUE(returns(*g.sink, [&] { state.clear_draw_list(); }));
  g.sink->open();
  g.gpu.surface->wait_presented();
  EXPECT_EQ(g.sink->count(), 2);
  EXPECT_EQ(testing::pixel_at(g.sink->last(), 1, 1), (Rgba{0, 0, 0, 255}));
}

}  // namespace
}  // namespace velto::gpu
