// Clip visuals: uploads, the media preview, which visuals a new draw list keeps, and the
// rewrite of every visual's placement when the rectangle or canvas changes.

#include "gpu_test_support.h"

#include <gtest/gtest.h>

namespace velto::gpu {
namespace {

using namespace testing;  // the 4 × 4 GPU, its colours and pixels

TEST(UploadClipFrame, SameSizeUpdatesInPlaceNewSizeRemakes) {
  auto gpu = four_by_four();
  gpu.state->upload_clip_frame("a", solid(4, 4, kRed), 4, 4, ClipTransform{}, false);
  gpu.state->set_active_clips({"a"});
  EXPECT_EQ(pixel_at(gpu.last_frame(), 3, 3), kRed);

  gpu.state->upload_clip_frame("a", solid(4, 4, kGreen), 4, 4, ClipTransform{}, false);
  gpu.state->render();
  EXPECT_EQ(pixel_at(gpu.last_frame(), 3, 3), kGreen);

  // 2 × 2 fitted into the 4 × 4 canvas covers it again.
  gpu.state->upload_clip_frame("a", solid(2, 2, kBlue), 2, 2, ClipTransform{}, false);
  gpu.state->render();
  EXPECT_EQ(pixel_at(gpu.last_frame(), 0, 0), kBlue);
  EXPECT_EQ(pixel_at(gpu.last_frame(), 3, 3), kBlue);
}

TEST(UploadClipFrame, BadFramesDropTheVisualSilently) {
  struct Case {
    const char* name;
    std::uint32_t width, height;
    std::size_t bytes;
  };
  const Case cases[] = {
      {"zero width", 0, 4, 64},
      {"zero height", 4, 0, 64},
      {"pixels one byte short", 4, 4, 63},
      {"no pixels", 4, 4, 0},
      {"size overflowing 32 bits", 65536, 65536, 64},
      // Pixels enough, but a texture wider than the device allows: the GPU's own error drops it.
      {"wider than the device allows", 8193, 1, 8193 * 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto gpu = four_by_four();
    gpu.state->upload_clip_frame("a", solid(4, 4, kRed), 4, 4, ClipTransform{}, false);
    ASSERT_TRUE(gpu.state->has_clip_visual("a"));
    std::vector<std::uint8_t> pixels(c.bytes, 255);
    ::testing::internal::CaptureStderr();
    gpu.state->upload_clip_frame("a", pixels, c.width, c.height, ClipTransform{}, false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(gpu.state->has_clip_visual("a"));
    // A later good upload makes the visual again.
    gpu.state->upload_clip_frame("a", solid(4, 4, kGreen), 4, 4, ClipTransform{}, false);
    gpu.state->set_active_clips({"a"});
    EXPECT_EQ(pixel_at(gpu.last_frame(), 1, 1), kGreen);
  }
}

TEST(ActiveClips, NewListKeepsOnlyNamedVisualsAndClearKeepsThemAll) {
  auto gpu = four_by_four();
  for (const char* id : {"a", "b", "c"}) gpu.state->upload_clip_frame(id, solid(4, 4, kRed), 4, 4, ClipTransform{}, false);
  gpu.state->set_active_clips({"a", "c"});
  gpu.state->set_active_clips({"a", "b"});
  EXPECT_EQ(gpu.state->clip_visual_ids(), (std::vector<std::string>{"a"}));  // b was dropped by the first list

  const auto before = gpu.sink->count();
  gpu.state->clear_draw_list();
  EXPECT_EQ(gpu.sink->count(), before + 1);
  EXPECT_EQ(pixel_at(gpu.last_frame(), 1, 1), kBlack);
  EXPECT_TRUE(gpu.state->draw_list().empty());
  EXPECT_TRUE(gpu.state->has_clip_visual("a"));

  gpu.state->set_active_clips({});
  EXPECT_TRUE(gpu.state->clip_visual_ids().empty());
  EXPECT_EQ(pixel_at(gpu.last_frame(), 1, 1), kBlack);
}

TEST(MediaPreview, ReplacesEverythingAndFitsInsideTheRectangle) {
  auto gpu = testing::start_test_gpu();  // canvas stays 1920 × 1080: the preview ignores it
  gpu.state->set_preview_rect_locked(0, 0, 4, 4);
  gpu.state->upload_clip_frame("timeline", solid(4, 4, kRed), 4, 4, ClipTransform{}, false);
  gpu.state->set_active_clips({"timeline"});

  std::vector<std::uint8_t> wide;  // 8 × 4: left half green, right half blue
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      const Rgba c = x < 4 ? kGreen : kBlue;
      wide.insert(wide.end(), c.begin(), c.end());
    }
  }
  gpu.state->show_media_preview(wide, 8, 4);
  const std::string id(kMediaPreviewClipId);
  EXPECT_EQ(gpu.state->clip_visual_ids(), (std::vector<std::string>{id}));
  EXPECT_EQ(gpu.state->draw_list(), (std::vector<std::string>{id}));
  EXPECT_TRUE(gpu.state->graph_visual_ids().empty());
  // Its shape kept: 4 × 2 across the middle rows, black above and below.
  const PresentedFrame frame = gpu.last_frame();
  for (std::uint32_t y = 0; y < 4; ++y) {
    const bool inside = y == 1 || y == 2;
    EXPECT_EQ(pixel_at(frame, 0, y), inside ? kGreen : kBlack) << y;
    EXPECT_EQ(pixel_at(frame, 1, y), inside ? kGreen : kBlack) << y;
    EXPECT_EQ(pixel_at(frame, 2, y), inside ? kBlue : kBlack) << y;
    EXPECT_EQ(pixel_at(frame, 3, y), inside ? kBlue : kBlack) << y;
  }
}

TEST(ClipTransforms, RectangleAndCanvasChangesMoveUploadedVisuals) {
  auto gpu = testing::start_test_gpu();
  gpu.state->set_canvas_size(4, 4);
  gpu.state->upload_clip_frame("a", solid(4, 4, kRed), 4, 4, ClipTransform{}, false);
  gpu.state->set_active_clips({"a"});
  // No rectangle yet: the quad collapses and nothing shows.
  EXPECT_EQ(pixel_at(gpu.last_frame(), 1, 1), kBlack);

  gpu.state->set_preview_rect_locked(0, 0, 2, 2);
  PresentedFrame frame = gpu.last_frame();
  EXPECT_EQ(pixel_at(frame, 1, 1), kRed);
  EXPECT_EQ(pixel_at(frame, 2, 2), kBlack);

  gpu.state->set_preview_rect_locked(0, 0, 4, 4);
  gpu.state->set_canvas_size(8, 4);  // the 4 × 4 frame now covers the middle half across
  frame = gpu.last_frame();
  EXPECT_EQ(pixel_at(frame, 0, 1), kBlack);
  EXPECT_EQ(pixel_at(frame, 1, 1), kRed);
  EXPECT_EQ(pixel_at(frame, 2, 1), kRed);
  EXPECT_EQ(pixel_at(frame, 3, 1), kBlack);

  gpu.state->set_canvas_size(0, 0);
  EXPECT_EQ(gpu.state->canvas_size(), (CanvasSize{0, 0}));  // stored as sent; placement uses 1 × 1
}

}  // namespace
}  // namespace velto::gpu
