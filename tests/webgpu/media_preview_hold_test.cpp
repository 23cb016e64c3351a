// A media-page source frame on screen holds it, and so does the cleared preview: the engine's
// drawings of the timeline (the redraws of pushes, cached frames) leave it there until the page
// asks for the timeline's picture again. The main thread's redraws show it again.

#include "gpu_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "webgpu/engine_gpu_target.h"

namespace velto::gpu {
namespace {

using namespace testing;  // the 4 × 4 GPU, its colours and pixels

media::DecodedFrame frame_of(Rgba colour) { return media::DecodedFrame{solid(4, 4, colour), 4, 4}; }

// The engine's direct drawing of its one green clip.
void draw_timeline(engine::EngineGpu& engine) {
  engine.upload_clip_frame("clip", frame_of(kGreen), engine::ClipPlacement{}, false);
  engine.set_active_clips({"clip"}, std::nullopt);
}

TEST(MediaPreviewHold, EngineDrawingsLeaveTheSourceFrameOnScreen) {
  auto gpu = four_by_four();
  gpu.state->set_gpu_cache_budget(1);
  const std::shared_ptr<engine::EngineGpu> engine = engine_gpu_target(gpu.state);
  draw_timeline(*engine);
  ASSERT_EQ(pixel_at(gpu.last_frame(), 1, 1), kGreen);
  engine->upload_cache_source("clip", frame_of(kGreen), engine::ClipPlacement{}, 4, 4);
  engine->composite_into_cache(7, {"clip"}, 4, 4);
  ASSERT_TRUE(engine->has_cached_frame(7));

  gpu.state->show_media_preview(solid(4, 4, kRed), 4, 4);
  ASSERT_EQ(pixel_at(gpu.last_frame(), 1, 1), kRed);
  draw_timeline(*engine);
  EXPECT_EQ(pixel_at(gpu.last_frame(), 1, 1), kRed) << "a push's redraw";
  EXPECT_TRUE(engine->present_cached_frame(7)) << "counts as shown: nothing to decode";
  EXPECT_EQ(pixel_at(gpu.last_frame(), 1, 1), kRed) << "a cached frame";
  EXPECT_EQ(gpu.state->draw_list(), std::vector<std::string>{std::string(kMediaPreviewClipId)});
  gpu.state->set_preview_rect_locked(0, 0, 4, 4);
  EXPECT_EQ(pixel_at(gpu.last_frame(), 1, 1), kRed) << "the main thread's redraw";
}

TEST(MediaPreviewHold, TheTimelineShowsOnceThePageAsksForIt) {
  auto gpu = four_by_four();
  gpu.state->set_gpu_cache_budget(1);
  const std::shared_ptr<engine::EngineGpu> engine = engine_gpu_target(gpu.state);
  gpu.state->show_media_preview(solid(4, 4, kRed), 4, 4);
  engine->reclaim_screen();  // a seek or the start of playback
  draw_timeline(*engine);
  EXPECT_EQ(pixel_at(gpu.last_frame(), 1, 1), kGreen);
  // A cached frame is presented again too.
  gpu.state->show_media_preview(solid(4, 4, kRed), 4, 4);
  engine->reclaim_screen();
  engine->upload_cache_source("clip", frame_of(kBlue), engine::ClipPlacement{}, 4, 4);
  engine->composite_into_cache(3, {"clip"}, 4, 4);
  ASSERT_TRUE(engine->present_cached_frame(3));
  EXPECT_EQ(pixel_at(gpu.last_frame(), 1, 1), kBlue);
}

// The Media page clears the preview for an asset without a picture (sound alone): a push's redraw or
// a cached frame must not put the timeline's picture there, until a seek asks for it.
TEST(MediaPreviewHold, AClearedPreviewStaysEmptyUntilThePageAsksForTheTimeline) {
  auto gpu = four_by_four();
  gpu.state->set_gpu_cache_budget(1);
  const std::shared_ptr<engine::EngineGpu> engine = engine_gpu_target(gpu.state);
  engine->upload_cache_source("clip", frame_of(kBlue), engine::ClipPlacement{}, 4, 4);
  engine->composite_into_cache(3, {"clip"}, 4, 4);
  ASSERT_TRUE(engine->has_cached_frame(3));
  for (const bool after_source_frame : {false, true}) {
    SCOPED_TRACE(after_source_frame ? "after a source frame" : "after the timeline");
    if (after_source_frame) gpu.state->show_media_preview(solid(4, 4, kRed), 4, 4);
    else draw_timeline(*engine);
    gpu.state->clear_draw_list();
    EXPECT_EQ(pixel_at(gpu.last_frame(), 1, 1), kBlack);
    draw_timeline(*engine);
    EXPECT_EQ(pixel_at(gpu.last_frame(), 1, 1), kBlack) << "a push's redraw";
    engine->present_cached_frame(3);
    EXPECT_EQ(pixel_at(gpu.last_frame(), 1, 1), kBlack) << "a cached frame";
    gpu.state->set_preview_rect_locked(0, 0, 4, 4);
    EXPECT_EQ(pixel_at(gpu.last_frame(), 1, 1), kBlack) << "the main thread's redraw";
    engine->reclaim_screen();
    draw_timeline(*engine);
    EXPECT_EQ(pixel_at(gpu.last_frame(), 1, 1), kGreen) << "asked for again";
  }
}

}  // namespace
}  // namespace velto::gpu
