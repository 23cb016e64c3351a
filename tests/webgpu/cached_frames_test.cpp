// Cached frames on software Vulkan: cache sources placed on the timeline's canvas, composites
// stored in the GPU frame cache within its budget, and presentation of a cached frame, which
// reads back as the direct path draws the same clips and stays what the window's redraws show
// until a drawing of the draw list replaces it.

#include "gpu_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

#include "webgpu/cache_sources.h"
#include "webgpu/composite_into_cache.h"
#include "webgpu/present_cached_frame.h"

namespace velto::gpu {
namespace {

using namespace testing;  // the 4 × 4 GPU, its colours and pixels

// The 4 × 4 set-up with a GPU frame cache of 1 MiB.
TestGpu four_by_four_cached() {
  auto gpu = four_by_four();
  gpu.state->set_gpu_cache_budget(1);
  return gpu;
}

std::vector<std::string> source_ids(GpuState& state) {
  const RenderGuard guard = state.lock_render();
  std::lock_guard<RankedMutex> hold(state.cache_sources().mutex);
  std::vector<std::string> ids;
  for (const auto& [id, source] : state.cache_sources().sources) ids.push_back(id);
  return ids;
}

std::vector<Rgba> all_pixels(const PresentedFrame& frame) {
  std::vector<Rgba> out;
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    for (std::uint32_t x = 0; x < frame.width; ++x) out.push_back(pixel_at(frame, x, y));
  }
  return out;
}

TEST(CachedFrames, SourceMatrixIsThePreviewMatrixOfAWholeCanvas) {
  struct Case {
    std::uint32_t fw, fh, w, h;
    ClipTransform t;
  };
  const std::vector<Case> cases = {
      {1920, 1080, 1920, 1080, {}},
      {640, 480, 1920, 1080, {12.5F, -40.0F, 0.5F, 0.75F, 30.0F, 0.5F, {}}},
      {100, 300, 7, 5, {1.0F, 2.0F, 2.0F, 1.0F, -90.0F, 1.0F, {}}},
      {1920, 1080, 1920, 1080, {30.0F, 0.0F, 0.5F, 0.5F, 10.0F, 1.0F, {0, 1, -1, 0}}},  // shown turned
      {640, 480, 1920, 1080, {0.0F, 0.0F, 1.0F, 1.0F, 0.0F, 1.0F, {-1, 0, 0, -1}}},    // upside down
  };
  for (const Case& c : cases) {
    MatrixInputs in;
    in.frame_width = c.fw;
    in.frame_height = c.fh;
    in.transform = c.t;
    in.canvas_width = c.w;
    in.canvas_height = c.h;
    in.rect = PreviewRect{0.0F, 0.0F, static_cast<float>(c.w), static_cast<float>(c.h)};
    in.surface_width = c.w;
    in.surface_height = c.h;
    const Matrix4 expected = compute_transform_matrix(in);
    const Matrix4 got = cache_source_matrix(c.fw, c.fh, c.t, c.w, c.h);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(got[i], expected[i], 1e-5F) << c.fw << "x" << c.fh << " [" << i << "]";
  }
  // A canvas side of 0 collapses every source on that axis.
  const Matrix4 flat = cache_source_matrix(4, 4, ClipTransform{}, 0, 4);
  EXPECT_EQ(flat[0], 0.0F);
  EXPECT_EQ(flat[4], 0.0F);
}

TEST(CachedFrames, PresentingACompositeMatchesTheDirectPath) {
  auto gpu = four_by_four_cached();
  GpuState& state = *gpu.state;
  ClipTransform half;
  half.opacity = 0.5F;
  half.scale_x = 0.5F;
  // The direct path first.
  state.upload_clip_frame("a", solid(4, 4, kRed), 4, 4, ClipTransform{}, false);
  state.upload_clip_frame("b", solid(4, 4, kWhite), 4, 4, half, false);
  state.set_active_clips({"a", "b"});
  const std::vector<Rgba> direct = all_pixels(gpu.last_frame());

  upload_cache_source(state, "a", solid(4, 4, kRed), 4, 4, ClipTransform{}, 4, 4);
  upload_cache_source(state, "b", solid(4, 4, kWhite), 4, 4, half, 4, 4);
  upload_cache_source(state, "gone", solid(4, 4, kWhite), 4, 4, ClipTransform{}, 4, 4);
  composite_into_cache(state, 7, {"a", "missing", "b"}, 4, 4);
  EXPECT_EQ(source_ids(state), (std::vector<std::string>{"a", "b"}));  // unnamed sources dropped
  EXPECT_EQ(state.frame_cache().used_bytes(), 64U);

  const auto presented_before = gpu.surface->presented_count();
  EXPECT_FALSE(present_cached_frame(state, 8));
  EXPECT_EQ(gpu.surface->presented_count(), presented_before);
  ASSERT_TRUE(present_cached_frame(state, 7));
  EXPECT_EQ(gpu.surface->presented_count(), presented_before + 1);
  const std::vector<Rgba> cached = all_pixels(gpu.last_frame());
  ASSERT_EQ(cached.size(), direct.size());
  for (std::size_t i = 0; i < cached.size(); ++i) {
    for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(cached[i][c], direct[i][c], 1) << "pixel " << i << " channel " << c;
  }
  EXPECT_EQ(state.draw_list(), (std::vector<std::string>{"a", "b"}));  // left alone

  // The same index again replaces its frame at the same cost.
  composite_into_cache(state, 7, {"a"}, 4, 4);
  EXPECT_EQ(state.frame_cache().used_bytes(), 64U);
  ASSERT_TRUE(present_cached_frame(state, 7));
  EXPECT_EQ(pixel_at(gpu.last_frame(), 1, 1), kRed);
}

// The engine's drawing, kept: a copy of the preview's area on the GPU goes into the cache and
// presents as drawn. Only when a plain copy gives that picture at the size the frame is cached at,
// and the budget has room.
TEST(CachedFrames, ADrawingKeptByACopyPresentsAsDrawn) {
  struct Case {
    const char* name;
    PreviewRect rect;
    std::uint32_t canvas;  // square
    std::uint32_t budget_mb;
    bool kept;
  };
  const Case cases[] = {
      {"the whole surface", {0, 0, 4, 4}, 4, 1, true},
      {"a part of the surface", {1, 2, 2, 2}, 4, 1, true},
      {"no budget", {0, 0, 4, 4}, 4, 0, false},
      {"a canvas smaller than the rectangle", {0, 0, 4, 4}, 2, 1, false},
      {"a rectangle off whole pixels", {0.5F, 0, 3, 3}, 4, 1, false},
      {"a rectangle past the surface", {2, 2, 4, 4}, 8, 1, false},
  };
  for (const Case& c : cases) {
    auto gpu = four_by_four_cached();
    GpuState& state = *gpu.state;
    state.set_gpu_cache_budget(c.budget_mb);
    state.set_canvas_size(c.canvas, c.canvas);
    state.set_preview_rect_locked(c.rect.x, c.rect.y, c.rect.width, c.rect.height);
    ClipTransform half;
    half.opacity = 0.5F;
    half.scale_x = 0.5F;
    state.upload_clip_frame("a", solid(4, 4, kRed), 4, 4, ClipTransform{}, false);
    state.upload_clip_frame("b", solid(4, 4, kWhite), 4, 4, half, false);
    ASSERT_TRUE(state.set_timeline_clips({"a", "b"}, PresentWait::HandedOver,
                                         DrawnFrameKeep{7, c.canvas, c.canvas, false}))
        << c.name;
    const std::vector<Rgba> drawn = all_pixels(gpu.last_frame());
    EXPECT_EQ(state.frame_cache().size(), c.kept ? 1U : 0U) << c.name;
    if (!c.kept) continue;
    const std::uint32_t side = static_cast<std::uint32_t>(c.rect.width);
    EXPECT_EQ(state.frame_cache().used_bytes(), std::uint64_t{side} * side * 4U) << c.name;
    ASSERT_TRUE(present_cached_frame(state, 7)) << c.name;
    EXPECT_EQ(all_pixels(gpu.last_frame()), drawn) << c.name;
  }

  // Frames played earlier make room for it when asked to; without, it needs room left.
  auto gpu = four_by_four_cached();
  GpuState& state = *gpu.state;
  for (std::int64_t i = 0; i < 4096; ++i) {
    auto frame = std::make_shared<CachedFrame>();
    frame->width = 8;
    frame->height = 8;
    state.frame_cache().insert(i, frame);  // 1 MiB: full
  }
  state.upload_clip_frame("a", solid(4, 4, kRed), 4, 4, ClipTransform{}, false);
  ASSERT_TRUE(state.set_timeline_clips({"a"}, PresentWait::HandedOver, DrawnFrameKeep{5000, 4, 4, false}));
  EXPECT_FALSE(present_cached_frame(state, 5000));
  ASSERT_TRUE(state.set_timeline_clips({"a"}, PresentWait::HandedOver, DrawnFrameKeep{5000, 4, 4, true}));
  ASSERT_TRUE(present_cached_frame(state, 5000));
  EXPECT_EQ(pixel_at(gpu.last_frame(), 1, 1), kRed);
  EXPECT_EQ(state.frame_cache().size(), 4096U);  // one frame of 256 bytes made room for the 64
}

// A bottom frame is copied into the composite only when that gives what drawing it gives: every
// case here must read back as the direct path draws it, over black.
TEST(CachedFrames, BottomFramesThatMustBeBlendedAreNotCopied) {
  struct Case {
    const char* name;
    Rgba colour;
    ClipTransform transform;
    std::uint32_t size;
  };
  ClipTransform faded;
  faded.opacity = 0.5F;
  ClipTransform moved;
  moved.x = 1.0F;
  const std::vector<Case> cases = {
      {"opaque, fills the canvas", kRed, {}, 4},
      {"translucent pixels", Rgba{255, 255, 255, 128}, {}, 4},
      {"half opacity", kWhite, faded, 4},
      {"moved by a pixel", kWhite, moved, 4},
      {"smaller than the canvas", kWhite, {}, 2},
  };
  auto gpu = four_by_four_cached();
  GpuState& state = *gpu.state;
  for (const Case& c : cases) {
    state.upload_clip_frame("a", solid(c.size, c.size, c.colour), c.size, c.size, c.transform, false);
    state.set_active_clips({"a"});
    const std::vector<Rgba> direct = all_pixels(gpu.last_frame());
    upload_cache_source(state, "a", solid(c.size, c.size, c.colour), c.size, c.size, c.transform, 4, 4);
    composite_into_cache(state, 1, {"a"}, 4, 4);
    ASSERT_TRUE(present_cached_frame(state, 1)) << c.name;
    const std::vector<Rgba> cached = all_pixels(gpu.last_frame());
    ASSERT_EQ(cached.size(), direct.size());
    for (std::size_t i = 0; i < cached.size(); ++i) {
      for (std::size_t ch = 0; ch < 4; ++ch) {
        EXPECT_NEAR(cached[i][ch], direct[i][ch], 1) << c.name << ": pixel " << i << " channel " << ch;
      }
    }
  }
}

// Warming frame after frame of the same clips reuses the upload memory and the sources' textures.
TEST(CachedFrames, RepeatedCompositesMakeNoNewUploadBuffers) {
  auto gpu = four_by_four_cached();
  GpuState& state = *gpu.state;
  state.set_gpu_cache_budget(64);
  ClipTransform half;
  half.scale_x = 0.5F;
  half.opacity = 0.5F;
  auto warm = [&](std::int64_t index) {
    upload_cache_source(state, "a", solid(4, 4, kRed), 4, 4, ClipTransform{}, 4, 4);
    upload_cache_source(state, "b", solid(4, 4, kWhite), 4, 4, half, 4, 4);
    composite_into_cache(state, index, {"a", "b"}, 4, 4);
  };
  for (std::int64_t i = 0; i < 4; ++i) warm(i);
  gpu.state->surface().wait_presented();
  const std::size_t made = state.staging().buffers_made();
  for (std::int64_t i = 4; i < 40; ++i) warm(i);
  EXPECT_EQ(state.frame_cache().size(), 40U);
  EXPECT_LE(state.staging().buffers_made(), made + 2);
  ASSERT_TRUE(present_cached_frame(state, 39));
  EXPECT_EQ(pixel_at(gpu.last_frame(), 3, 1), kRed);
}

TEST(CachedFrames, EmptyListsNoRoomAndRejectedUploads) {
  auto gpu = four_by_four_cached();
  GpuState& state = *gpu.state;
  // A frame of other proportions is fitted whole, with black bars.
  upload_cache_source(state, "tall", solid(2, 4, kRed), 2, 4, ClipTransform{}, 4, 4);
  composite_into_cache(state, 1, {"tall"}, 4, 4);
  ASSERT_TRUE(present_cached_frame(state, 1));
  EXPECT_EQ(pixel_at(gpu.last_frame(), 0, 1), kBlack);
  EXPECT_EQ(pixel_at(gpu.last_frame(), 1, 1), kRed);
  EXPECT_EQ(pixel_at(gpu.last_frame(), 3, 1), kBlack);

  // An empty list stores opaque black and drops every source.
  composite_into_cache(state, 2, {}, 4, 4);
  EXPECT_TRUE(source_ids(state).empty());
  ASSERT_TRUE(present_cached_frame(state, 2));
  EXPECT_EQ(pixel_at(gpu.last_frame(), 2, 2), kBlack);

  // No room: nothing stored, the sources stay.
  upload_cache_source(state, "a", solid(4, 4, kRed), 4, 4, ClipTransform{}, 4, 4);
  state.set_gpu_cache_budget(0);
  composite_into_cache(state, 3, {}, 4, 4);
  EXPECT_EQ(state.frame_cache().size(), 0U);
  EXPECT_EQ(source_ids(state), std::vector<std::string>{"a"});

  // Sizes of 0 composite as 1 × 1; uploads of a zero size or short pixels leave no source.
  state.set_gpu_cache_budget(1);
  composite_into_cache(state, 4, {"a"}, 0, 0);
  EXPECT_EQ(state.frame_cache().used_bytes(), 4U);
  upload_cache_source(state, "a", solid(4, 4, kRed), 0, 4, ClipTransform{}, 4, 4);
  upload_cache_source(state, "b", solid(2, 2, kRed), 4, 4, ClipTransform{}, 4, 4);
  EXPECT_TRUE(source_ids(state).empty());
}

// A composite is made at the size the preview shows the canvas at (the rectangle, or the whole
// surface without one; the canvas where that is smaller), shows the same picture there, and a
// change of the rectangle or the surface leaves no frame of the old size to present.
TEST(CachedFrames, CompositesAreMadeAtTheSizeThePreviewShows) {
  struct Case {
    const char* name;
    std::uint32_t canvas_width, canvas_height;
    std::function<void(GpuState&)> place;
    CachedSize made;
  };
  const std::vector<Case> cases = {
      {"a canvas larger than the rectangle", 64, 32, [](GpuState&) {}, {4, 4}},
      {"a canvas smaller than the rectangle", 2, 3, [](GpuState&) {}, {2, 3}},
      {"a rectangle of fractional size", 64, 64, [](GpuState& s) { s.set_preview_rect_locked(0, 0, 2.5F, 1.0F); }, {3, 1}},
      {"a rectangle past the surface", 8, 8, [](GpuState& s) { s.set_preview_rect_locked(-2, 0, 6, 6); }, {6, 6}},
  };
  for (const Case& c : cases) {
    auto gpu = four_by_four_cached();
    GpuState& state = *gpu.state;
    c.place(state);
    upload_cache_source(state, "a", solid(c.canvas_width, c.canvas_height, kRed), c.canvas_width, c.canvas_height,
                        ClipTransform{}, c.canvas_width, c.canvas_height);
    composite_into_cache(state, 1, {"a"}, c.canvas_width, c.canvas_height);
    const auto frame = state.frame_cache().get(1, state.shown_size());
    ASSERT_NE(frame, nullptr) << c.name;
    EXPECT_EQ((CachedSize{frame->width, frame->height}), c.made) << c.name;
    EXPECT_EQ(state.frame_cache().used_bytes(), std::uint64_t{c.made.width} * c.made.height * 4U) << c.name;
    ASSERT_TRUE(present_cached_frame(state, 1)) << c.name;
    const std::optional<ScissorRect> scissor = state.preview_scissor_rect();
    ASSERT_TRUE(scissor.has_value()) << c.name;
    EXPECT_EQ(pixel_at(gpu.last_frame(), scissor->x, scissor->y), kRed) << c.name;

    // Another rectangle: the frame is not presented, and gone.
    state.set_preview_rect_locked(0, 0, 1, 2);
    EXPECT_EQ(state.frame_cache().size(), 0U) << c.name;
    EXPECT_FALSE(present_cached_frame(state, 1)) << c.name;
  }

  // A frame composited for one surface, looked up after a resize with no rectangle: another size.
  auto gpu = four_by_four_cached();
  GpuState& state = *gpu.state;
  composite_into_cache(state, 1, {}, 64, 64);
  const auto at_first = state.frame_cache().get(1, state.shown_size());
  ASSERT_NE(at_first, nullptr);
  EXPECT_EQ((CachedSize{at_first->width, at_first->height}), (CachedSize{4, 4}));
  state.resize_surface(8, 8);  // the rectangle stays 4 x 4: the frame stays
  EXPECT_TRUE(present_cached_frame(state, 1));
  state.set_preview_rect_locked(0, 0, 8, 8);
  EXPECT_FALSE(present_cached_frame(state, 1));
}

TEST(CachedFrames, SizeOfACachedFrame) {
  struct Case {
    CachedSize canvas, shown, made;
  };
  const std::vector<Case> cases = {
      {{7680, 4320}, {1280, 720}, {1280, 720}}, {{1920, 1080}, {3840, 2160}, {1920, 1080}},
      {{1920, 1080}, {1000, 2000}, {1000, 1080}}, {{0, 0}, {5, 5}, {1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(cached_frame_size(c.canvas, c.shown), c.made) << c.canvas.width;
  EXPECT_EQ(shown_area(2.1F, 0.0F), (CachedSize{3, 1}));
  EXPECT_EQ(shown_area(std::numeric_limits<float>::quiet_NaN(), -4.0F), (CachedSize{1, 1}));
  EXPECT_EQ(shown_area(1e20F, 720.0F), (CachedSize{std::numeric_limits<std::uint32_t>::max(), 720}));
}

// Red drawn directly, then blue presented from the cache: the picture on screen is blue.
void direct_red_then_cached_blue(TestGpu& gpu) {
  GpuState& state = *gpu.state;
  state.upload_clip_frame("a", solid(4, 4, kRed), 4, 4, ClipTransform{}, false);
  state.set_active_clips({"a"});
  upload_cache_source(state, "a", solid(4, 4, kBlue), 4, 4, ClipTransform{}, 4, 4);
  composite_into_cache(state, 1, {"a"}, 4, 4);
  ASSERT_TRUE(present_cached_frame(state, 1));
  ASSERT_EQ(pixel_at(gpu.last_frame(), 1, 1), kBlue);
}

// Each redraw shows the cached frame at the new place, stretched over the rectangle as presented.
TEST(CachedFrames, WindowRedrawsShowThePresentedCachedFrameAtTheNewPlace) {
  struct Probe {
    std::uint32_t x, y;
    Rgba colour;
  };
  struct Case {
    const char* name;
    std::function<void(GpuState&)> redraw;
    std::vector<Probe> probes;
  };
  const std::vector<Case> cases = {
      {"resize_surface", [](GpuState& s) { s.resize_surface(8, 8); },
       {{0, 0, kBlue}, {3, 3, kBlue}, {4, 4, kBlack}, {7, 0, kBlack}}},
      {"set_preview_rect_locked", [](GpuState& s) { s.set_preview_rect_locked(2, 2, 2, 2); },
       {{2, 2, kBlue}, {3, 3, kBlue}, {1, 1, kBlack}, {0, 3, kBlack}}},
      // The canvas does not place a cached frame: the picture stays as it was.
      {"set_canvas_size", [](GpuState& s) { s.set_canvas_size(8, 8); },
       {{0, 0, kBlue}, {1, 1, kBlue}, {3, 3, kBlue}}},
  };
  for (const Case& c : cases) {
    auto gpu = four_by_four_cached();
    direct_red_then_cached_blue(gpu);
    const auto presented_before = gpu.surface->presented_count();
    c.redraw(*gpu.state);
    EXPECT_EQ(gpu.surface->presented_count(), presented_before + 1) << c.name;
    const PresentedFrame frame = gpu.last_frame();
    for (const Probe& p : c.probes) {
      EXPECT_EQ(pixel_at(frame, p.x, p.y), p.colour) << c.name << " at " << p.x << "," << p.y;
    }
    EXPECT_EQ(gpu.state->draw_list(), std::vector<std::string>{"a"}) << c.name;  // left alone
  }
}

// The redraw shows whatever replaced the cached frame on screen; emptying the cache does not.
TEST(CachedFrames, WindowRedrawsShowWhatReplacedTheCachedFrame) {
  struct Case {
    const char* name;
    std::function<void(TestGpu&)> replace;
    Rgba shown;
  };
  const std::vector<Case> cases = {
      {"a direct drawing", [](TestGpu& g) { g.state->set_active_clips({"a"}); }, kRed},
      {"clear_preview", [](TestGpu& g) { g.state->clear_draw_list(); }, kBlack},
      {"a media-page source frame", [](TestGpu& g) { g.state->show_media_preview(solid(4, 4, kGreen), 4, 4); },
       kGreen},
      {"another cached frame",
       [](TestGpu& g) {
         upload_cache_source(*g.state, "a", solid(4, 4, kWhite), 4, 4, ClipTransform{}, 4, 4);
         composite_into_cache(*g.state, 2, {"a"}, 4, 4);
         ASSERT_TRUE(present_cached_frame(*g.state, 2));
       },
       kWhite},
      {"the cache emptied by a push", [](TestGpu& g) { g.state->clear_cached_frames(); }, kBlue},
  };
  for (const Case& c : cases) {
    auto gpu = four_by_four_cached();
    direct_red_then_cached_blue(gpu);
    c.replace(gpu);
    gpu.state->set_preview_rect_locked(0, 0, 4, 4);
    EXPECT_EQ(pixel_at(gpu.last_frame(), 1, 1), c.shown) << c.name;
    gpu.state->resize_surface(4, 4);
    EXPECT_EQ(pixel_at(gpu.last_frame(), 1, 1), c.shown) << c.name << ", then a resize";
  }
}

}  // namespace
}  // namespace velto::gpu
