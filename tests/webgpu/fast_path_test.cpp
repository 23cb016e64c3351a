// The fast path of playback on software Vulkan: an opaque bottom clip drawn without blending (and
// without a clear when it fills the surface), frames uploaded from staged memory at their drawn
// size, reused upload and read-back buffers, and frames handed over in order on the surface's
// own thread.

#include "gpu_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace velto::gpu {
namespace {

using namespace testing;  // the 4 × 4 GPU, its colours and pixels

// Linear-light blends land within one step of the exact encoding.
void expect_near(const Rgba& got, const Rgba& want, const std::string& where) {
  for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 1) << where << " channel " << c;
}

void expect_all(const PresentedFrame& frame, Rgba want) {
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    for (std::uint32_t x = 0; x < frame.width; ++x) {
      expect_near(pixel_at(frame, x, y), want, std::to_string(x) + "," + std::to_string(y));
    }
  }
}

TEST(OpaqueBottom, FillingTheSurfaceReplacesThePreviousFrameAndBlendsWhatLiesAbove) {
  auto gpu = four_by_four();
  gpu.state->upload_clip_frame("green", solid(4, 4, kGreen), 4, 4, ClipTransform{}, false);
  gpu.state->set_active_clips({"green"});
  expect_all(gpu.last_frame(), kGreen);

  // Nothing of the green frame survives under the red one that now fills the surface.
  gpu.state->upload_clip_frame("red", solid(4, 4, kRed), 4, 4, ClipTransform{}, false);
  gpu.state->set_active_clips({"red"});
  expect_all(gpu.last_frame(), kRed);

  // White at 0.5 over it blends in linear light: 188 in the channels red lacks.
  gpu.state->upload_clip_frame("white", solid(4, 4, {255, 255, 255, 255}), 4, 4, with_opacity(0.5F), false);
  gpu.state->set_active_clips({"red", "white"});
  expect_all(gpu.last_frame(), (Rgba{255, 188, 188, 255}));
}

TEST(OpaqueBottom, OnlyAnOpaqueFullyCoveringClipSkipsBlending) {
  struct Case {
    const char* name;
    Rgba colour;
    ClipTransform transform;
    Rgba centre;
    Rgba corner;
  };
  ClipTransform half_size;
  half_size.scale_x = 0.5F;
  half_size.scale_y = 0.5F;
  ClipTransform moved;
  moved.x = 1.0F;
  const std::vector<Case> cases = {
      {"opaque", {255, 255, 255, 255}, ClipTransform{}, {255, 255, 255, 255}, {255, 255, 255, 255}},
      {"translucent pixels", {255, 255, 255, 128}, ClipTransform{}, {188, 188, 188, 255}, {188, 188, 188, 255}},
      {"opacity 0.5", {255, 255, 255, 255}, with_opacity(0.5F), {188, 188, 188, 255}, {188, 188, 188, 255}},
      {"not covering", {255, 255, 255, 255}, half_size, {255, 255, 255, 255}, kBlack},
      {"moved by a pixel", {255, 255, 255, 255}, moved, {255, 255, 255, 255}, kBlack},
  };
  for (const Case& c : cases) {
    auto gpu = four_by_four();
    gpu.state->upload_clip_frame("clip", solid(4, 4, c.colour), 4, 4, c.transform, false);
    gpu.state->set_active_clips({"clip"});
    const PresentedFrame frame = gpu.last_frame();
    expect_near(pixel_at(frame, 1, 1), c.centre, c.name);
    expect_near(pixel_at(frame, 0, 0), c.corner, c.name);
  }
}

// A bottom frame copied into the surface, not into its texture, must still be what a later drawing
// of the texture shows: drawn again above itself, or once the surface no longer takes the copy.
TEST(OpaqueBottom, ACopiedBottomFrameIsWhatLaterDrawingsOfItShow) {
  auto gpu = four_by_four();
  gpu.state->upload_clip_frame("clip", solid(4, 4, kGreen), 4, 4, ClipTransform{}, false);
  gpu.state->set_active_clips({"clip"});
  expect_all(gpu.last_frame(), kGreen);
  gpu.state->upload_clip_frame("clip", solid(4, 4, kRed), 4, 4, ClipTransform{}, false);
  gpu.state->set_active_clips({"clip"});
  expect_all(gpu.last_frame(), kRed);
  gpu.state->set_active_clips({"clip", "clip"});
  expect_all(gpu.last_frame(), kRed);

  gpu.state->upload_clip_frame("clip", solid(4, 4, kGreen), 4, 4, ClipTransform{}, false);
  gpu.state->set_active_clips({"clip"});
  gpu.state->set_preview_rect_locked(0, 0, 2, 2);
  EXPECT_EQ(pixel_at(gpu.last_frame(), 1, 1), kGreen);
  EXPECT_EQ(pixel_at(gpu.last_frame(), 3, 3), kBlack);
}

TEST(OpaqueBottom, OutsideASmallerPreviewRectangleTheSurfaceIsStillCleared) {
  auto gpu = four_by_four();
  gpu.state->upload_clip_frame("green", solid(4, 4, kGreen), 4, 4, ClipTransform{}, false);
  gpu.state->set_active_clips({"green"});
  gpu.state->set_preview_rect_locked(0, 0, 2, 2);
  const PresentedFrame frame = gpu.last_frame();
  EXPECT_EQ(pixel_at(frame, 0, 0), kGreen);
  EXPECT_EQ(pixel_at(frame, 1, 1), kGreen);
  EXPECT_EQ(pixel_at(frame, 3, 3), kBlack);
  EXPECT_EQ(pixel_at(frame, 2, 0), kBlack);

  // A rectangle that shows nothing leaves a black surface, not the last frame.
  gpu.state->set_preview_rect_locked(0, 0, 0, 4);
  expect_all(gpu.last_frame(), kBlack);
}

TEST(StagedUpload, UploadsAtTheDrawnSizeAndPlacesByTheFramesOwnSize) {
  auto gpu = four_by_four();
  ClipTransform half;
  half.scale_x = 0.5F;
  half.scale_y = 0.5F;
  const TextureSize size = gpu.state->clip_upload_size(4, 4, half, false);
  EXPECT_EQ(size, (TextureSize{2, 2}));
  StagingLease staged = gpu.state->stage_clip_frame(size);
  ASSERT_TRUE(staged.valid());
  EXPECT_EQ(staged.stride(), 256U);
  for (std::uint32_t y = 0; y < staged.height(); ++y) {
    for (std::uint32_t x = 0; x < staged.width(); ++x) std::memcpy(staged.data() + y * staged.stride() + x * 4, kRed.data(), 4);
  }
  gpu.state->upload_staged_clip_frame("clip", std::move(staged), 4, 4, half, false, true);
  ASSERT_TRUE(gpu.state->has_clip_visual("clip"));
  gpu.state->set_active_clips({"clip"});
  const PresentedFrame frame = gpu.last_frame();
  // The 4 × 4 frame at half size is the centre 2 × 2 of the canvas.
  EXPECT_EQ(pixel_at(frame, 1, 1), kRed);
  EXPECT_EQ(pixel_at(frame, 2, 2), kRed);
  EXPECT_EQ(pixel_at(frame, 0, 0), kBlack);
  EXPECT_EQ(pixel_at(frame, 3, 3), kBlack);

  // Nothing staged: the clip's visual goes, as for any failed upload.
  gpu.state->upload_staged_clip_frame("clip", StagingLease{}, 4, 4, half, false, true);
  EXPECT_FALSE(gpu.state->has_clip_visual("clip"));
  EXPECT_FALSE(gpu.state->stage_clip_frame(TextureSize{0, 4}).valid());
}

TEST(BufferReuse, UploadsAndReadBacksOfOneSizeReuseTheirBuffers) {
  auto gpu = four_by_four();
  const auto pixels = solid(4, 4, kRed);
  for (int i = 0; i < 12; ++i) {
    gpu.state->upload_clip_frame("clip", pixels, 4, 4, ClipTransform{}, false);
    gpu.state->set_active_clips({"clip"});
  }
  EXPECT_LE(gpu.state->staging().buffers_made(), 3U);
  EXPECT_LE(gpu.surface->readback_buffers_made(), 3U);
}

// Keeps every frame it is given, so no read-back buffer is ever given back.
class HoardingSink final : public FrameSink {
 public:
  void present_frame(PresentedFrame frame) override {
    std::lock_guard lock(mutex_);
    frames_.push_back(std::move(frame));
  }
  std::vector<Rgba> first_pixels() {
    std::lock_guard lock(mutex_);
    std::vector<Rgba> out;
    for (const auto& frame : frames_) out.push_back(pixel_at(frame, 0, 0));
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<PresentedFrame> frames_;
};

TEST(QueuedPresent, FramesReachTheSinkInOrderEvenWhenItKeepsThemAll) {
  auto gpu = four_by_four();
  auto sink = std::make_shared<HoardingSink>();
  gpu.surface->set_frame_sink(sink);
  std::vector<Rgba> sent;
  for (std::uint8_t i = 0; i < 8; ++i) {
    const Rgba colour{static_cast<std::uint8_t>(i * 30), 0, 0, 255};
    sent.push_back(colour);
    gpu.state->upload_clip_frame("clip", solid(4, 4, colour), 4, 4, ClipTransform{}, false);
    gpu.state->set_active_clips({"clip"}, PresentWait::Queued);
  }
  gpu.surface->wait_presented();
  EXPECT_EQ(sink->first_pixels(), sent);
}

}  // namespace
}  // namespace velto::gpu
