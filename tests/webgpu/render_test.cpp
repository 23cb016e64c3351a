// Drawing a frame on software Vulkan, read back from the presented pixels: order, blending,
// the preview rectangle's scissor, graph visuals and frames that are withheld.

#include "gpu_test_support.h"

#include <gtest/gtest.h>

namespace velto::gpu {
namespace {

using namespace testing;  // the 4 × 4 GPU, its colours and pixels

void expect_channel_near(const Rgba& got, int want, int tolerance) {
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[static_cast<std::size_t>(c)], want, tolerance) << "channel " << c;
  EXPECT_EQ(got[3], 255);
}

TEST(RenderFrame, FourByFourFrameReadsBackByteIdenticalTopRowOnTop) {
  auto gpu = four_by_four();
  std::vector<std::uint8_t> pixels;
  for (std::uint8_t y = 0; y < 4; ++y) {
    for (std::uint8_t x = 0; x < 4; ++x) {
      pixels.insert(pixels.end(), {static_cast<std::uint8_t>(x * 60 + 10), static_cast<std::uint8_t>(y * 70 + 5),
                                   static_cast<std::uint8_t>(200 - x * 20 - y * 10), 255});
    }
  }
  gpu.state->upload_clip_frame("clip", pixels, 4, 4, ClipTransform{}, false);
  gpu.state->set_active_clips({"clip"});
  const PresentedFrame frame = gpu.last_frame();
  ASSERT_EQ(frame.width, 4U);
  ASSERT_EQ(frame.height, 4U);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      const std::size_t at = (y * 4 + x) * 4;
      EXPECT_EQ(pixel_at(frame, x, y), (Rgba{pixels[at], pixels[at + 1], pixels[at + 2], 255})) << x << "," << y;
    }
  }
}

TEST(RenderFrame, BlendsInLinearLightOnTheSrgbTarget) {
  auto gpu = four_by_four();
  const auto white = solid(4, 4, kWhite);
  // White at opacity 0.5 over the black clear: linear 0.5 encodes to 188, not 128.
  gpu.state->upload_clip_frame("half", white, 4, 4, with_opacity(0.5F), false);
  gpu.state->set_active_clips({"half"});
  expect_channel_near(pixel_at(gpu.last_frame(), 1, 1), 188, 1);

  // The same id twice is drawn twice: linear 0.75 encodes to 225.
  gpu.state->set_active_clips({"half", "half"});
  expect_channel_near(pixel_at(gpu.last_frame(), 1, 1), 225, 1);

  // An opaque clip at 0.5 over an opaque one: the mean of the two in linear light.
  const auto red = solid(4, 4, kRed);
  gpu.state->upload_clip_frame("red", red, 4, 4, ClipTransform{}, false);
  gpu.state->upload_clip_frame("half", white, 4, 4, with_opacity(0.5F), false);
  gpu.state->set_active_clips({"red", "half"});
  const Rgba mixed = pixel_at(gpu.last_frame(), 2, 2);
  EXPECT_EQ(mixed[0], 255);
  EXPECT_NEAR(mixed[1], 188, 1);
  EXPECT_NEAR(mixed[2], 188, 1);
}

TEST(RenderFrame, DrawsTheListInOrderSkippingIdsWithoutVisual) {
  auto gpu = four_by_four();
  const auto red = solid(4, 4, kRed);
  const auto green = solid(4, 4, kGreen);
  gpu.state->upload_clip_frame("red", red, 4, 4, ClipTransform{}, false);
  gpu.state->upload_clip_frame("green", green, 4, 4, ClipTransform{}, false);

  gpu.state->set_active_clips({"red", "missing", "green"});
  EXPECT_EQ(pixel_at(gpu.last_frame(), 0, 0), kGreen);
  gpu.state->set_active_clips({"green", "red", "missing"});
  EXPECT_EQ(pixel_at(gpu.last_frame(), 0, 0), kRed);
  EXPECT_EQ(gpu.state->draw_list(), (std::vector<std::string>{"green", "red", "missing"}));
}

TEST(RenderFrame, EmptyDrawListClearsToOpaqueBlackAndPresents) {
  auto gpu = four_by_four();
  const auto before = gpu.sink->count();
  gpu.state->set_active_clips({});
  EXPECT_EQ(gpu.sink->count(), before + 1);
  const PresentedFrame frame = gpu.last_frame();
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(pixel_at(frame, x, y), kBlack);
  }
}

TEST(RenderFrame, ScissorKeepsDrawingInsideTheRectangle) {
  auto gpu = testing::start_test_gpu();
  gpu.state->set_canvas_size(4, 4);
  gpu.state->set_preview_rect_locked(1, 1, 2, 2);
  ClipTransform doubled;
  doubled.scale_x = 2;
  doubled.scale_y = 2;  // the picture is twice the rectangle: only the scissor keeps it inside
  const auto white = solid(4, 4, kWhite);
  gpu.state->upload_clip_frame("big", white, 4, 4, doubled, false);
  gpu.state->set_active_clips({"big"});
  const PresentedFrame frame = gpu.last_frame();
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
      EXPECT_EQ(pixel_at(frame, x, y), inside ? kWhite : kBlack) << x << "," << y;
    }
  }
}

TEST(RenderFrame, RectangleWithEmptyScissorDrawsOnlyTheClear) {
  auto gpu = testing::start_test_gpu();
  gpu.state->set_canvas_size(4, 4);
  // Wholly right of the 4-pixel surface; the clip's offset pulls the picture back onto it, so an
  // unclipped draw would show.
  gpu.state->set_preview_rect_locked(4, 0, 4, 4);
  ClipTransform pulled_back;
  pulled_back.x = -4;
  const auto white = solid(4, 4, kWhite);
  gpu.state->upload_clip_frame("off", white, 4, 4, pulled_back, false);
  gpu.state->set_active_clips({"off"});
  const PresentedFrame frame = gpu.last_frame();
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(pixel_at(frame, x, y), kBlack) << x << "," << y;
  }
}

// A graph visual drawn with `pipeline`, showing `colour`.
GraphVisual graph_visual(GpuState& state, std::shared_ptr<const CompiledGraph> pipeline, Rgba colour) {
  ClipVisual made = create_clip_visual(state.gpu().raw(), state.quad(), 4, 4, ClipTransform{}, Fit::Canvas);
  write_frame_pixels(state.gpu().raw_queue(), made, solid(4, 4, colour));
  write_uniform_block(state.gpu().raw_queue(), made.uniform_buffer.get(),
                      state.build_transform_matrix(4, 4, ClipTransform{}, false), 1.0F);
  GraphVisual visual;
  visual.compiled = std::move(pipeline);
  visual.bind_group = std::move(made.bind_group);
  visual.frame_texture = std::move(made.texture);
  visual.uniform_buffer = std::move(made.uniform_buffer);
  visual.width = 4;
  visual.height = 4;
  return visual;
}

// The quad pipeline standing in for a compiled graph's.
std::shared_ptr<const CompiledGraph> pipeline_for(GpuState& state, WGPUTextureFormat format) {
  auto quad = build_quad_pipeline(state.gpu().raw(), format);
  EXPECT_TRUE(quad.ok());
  auto compiled = std::make_shared<CompiledGraph>();
  compiled->render_pipeline = std::move(quad->render_pipeline);
  compiled->bind_group_layout = std::move(quad->bind_group_layout);
  return compiled;
}

TEST(RenderFrame, GraphVisualWinsOverClipVisualOfTheSameId) {
  auto gpu = four_by_four();
  const auto green = solid(4, 4, kGreen);
  gpu.state->upload_clip_frame("fx", green, 4, 4, ClipTransform{}, false);
  {
    auto guard = gpu.state->lock_render();
    gpu.state->set_graph_visual(guard, "fx",
                                graph_visual(*gpu.state, pipeline_for(*gpu.state, gpu.state->surface_config().format), kRed));
  }
  gpu.state->set_active_clips({"fx"});
  EXPECT_EQ(pixel_at(gpu.last_frame(), 1, 1), kRed);

  // Dropped with the clip visual when the list no longer names the id.
  gpu.state->set_active_clips({"other"});
  EXPECT_TRUE(gpu.state->graph_visual_ids().empty());
  EXPECT_FALSE(gpu.state->has_clip_visual("fx"));
}

TEST(RenderFrame, FrameWithGpuErrorIsNotPresentedAndSaysWhy) {
  auto gpu = four_by_four();
  {
    auto guard = gpu.state->lock_render();
    // A pipeline for another format than the surface's: the pass fails validation.
    gpu.state->set_graph_visual(guard, "bad",
                                graph_visual(*gpu.state, pipeline_for(*gpu.state, WGPUTextureFormat_RGBA16Float), kRed));
  }
  const auto before = gpu.sink->count();
  ::testing::internal::CaptureStderr();
  gpu.state->set_active_clips({"bad"});
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(gpu.sink->count(), before);
  EXPECT_EQ(err.rfind("render_locked: skipped presenting a frame (oom=None validation=Some(Validation", 0), 0U) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // Nothing was removed.
  EXPECT_EQ(gpu.state->graph_visual_ids(), (std::vector<std::string>{"bad"}));
}

}  // namespace
}  // namespace velto::gpu
