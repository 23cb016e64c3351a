// The GPU steps of the backend start-up on software Vulkan: what a fresh GpuState holds, and that a
// failing step names itself and builds nothing.

#include "gpu_test_support.h"

#include <gtest/gtest.h>

namespace velto::gpu {
namespace {

using testing::start_test_gpu;
using testing::TestGpuOptions;

// The test window is 4 × 4, so the surface is 4 × 4 while the canvas keeps its own 1920 × 1080.
// With no preview rectangle and no clips, the test expects one render to present an all-black,
// opaque frame.
TEST(GpuStartup, FreshStateIsEmptyWithDefaultCanvasAndDrawsBlack) {
  auto gpu = start_test_gpu();
  ASSERT_TRUE(gpu.state);
  const SurfaceConfig config = gpu.state->surface_config();
  EXPECT_EQ(config.format, WGPUTextureFormat_RGBA8UnormSrgb);
  EXPECT_EQ(config.width, 4U);
  EXPECT_EQ(config.height, 4U);
  EXPECT_EQ(config.present_mode, WGPUPresentMode_Fifo);
  EXPECT_EQ(config.alpha_mode, WGPUCompositeAlphaMode_Opaque);
  EXPECT_EQ(gpu.state->canvas_size(), (CanvasSize{1920, 1080}));
  EXPECT_FALSE(gpu.state->preview_rect().has_value());
  EXPECT_TRUE(gpu.state->draw_list().empty());
  EXPECT_EQ(gpu.sink->count(), 0U);

  // count() first runs the settle hook that start_test_gpu installed, so the check for exactly 1
  // waits for the hand-over thread instead of racing it.
  gpu.state->render();
  ASSERT_EQ(gpu.sink->count(), 1U);
  const PresentedFrame frame = gpu.last_frame();
  // All 16 pixels are read through pixel_at, so the check holds whatever byte order the surface
  // presents in.
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(testing::pixel_at(frame, x, y), (testing::Rgba{0, 0, 0, 255}));
  }
}

// A 0 × 0 window must not give a zero-sized surface. Each side is expected to be raised to 1, and
// the presented frame is expected to be 1 pixel wide.
TEST(GpuStartup, ZeroWindowGivesOnePixelSurface) {
  TestGpuOptions options;
  options.window = {0, 0};
  auto gpu = start_test_gpu(options);
  ASSERT_TRUE(gpu.state);
  EXPECT_EQ(gpu.state->surface_config().width, 1U);
  EXPECT_EQ(gpu.state->surface_config().height, 1U);
  gpu.state->render();
  EXPECT_EQ(gpu.last_frame().width, 1U);
}

// The injected capabilities list no sRGB format, so the expected choice is the first one listed:
// RGBA8Unorm, not BGRA8Unorm.
TEST(GpuStartup, WithoutSrgbFormatUsesFirstListedAndStillDraws) {
  TestGpuOptions options;
  options.capabilities =
      SurfaceCapabilities{{WGPUTextureFormat_RGBA8Unorm, WGPUTextureFormat_BGRA8Unorm}, {WGPUPresentMode_Fifo},
                          {WGPUCompositeAlphaMode_Opaque}};
  auto gpu = start_test_gpu(options);
  ASSERT_TRUE(gpu.state);
  EXPECT_EQ(gpu.state->surface_config().format, WGPUTextureFormat_RGBA8Unorm);
  // The canvas and the preview rectangle are both 4 × 4, so the 4 × 4 white clip covers every
  // pixel. last_frame is read with no render() call, so set_active_clips must present on its own.
  gpu.state->set_canvas_size(4, 4);
  gpu.state->set_preview_rect_locked(0, 0, 4, 4);
  const auto pixels = testing::solid(4, 4, {255, 255, 255, 255});
  gpu.state->upload_clip_frame("a", pixels, 4, 4, ClipTransform{}, false);
  gpu.state->set_active_clips({"a"});
  // The pipeline's target matches the surface, so the frame is presented.
  EXPECT_EQ(testing::pixel_at(gpu.last_frame(), 2, 2), (testing::Rgba{255, 255, 255, 255}));
}

TEST(GpuStartup, FailingStepIsNamedAndNothingIsBuilt) {
  // ok_size and surface_with(good) are the steps that succeed, so each case breaks only the one
  // step it names.
  const auto ok_size = []() -> Result<WindowSize> { return WindowSize{4, 4}; };
  const auto surface_with = [](SurfaceCapabilities caps) {
    // caps is captured by value, so each factory keeps its own copy after surface_with returns.
    return [caps]() -> Result<std::unique_ptr<OffscreenSurface>> {
      auto surface = std::make_unique<OffscreenSurface>();
      surface->inject_capabilities(caps);
      return surface;
    };
  };
  const SurfaceCapabilities good{{WGPUTextureFormat_BGRA8UnormSrgb}, {WGPUPresentMode_Fifo}, {WGPUCompositeAlphaMode_Opaque}};
  // Each copy of good clears one list, so each of these surfaces differs from a working one in a
  // single capability.
  SurfaceCapabilities no_format = good;
  no_format.formats.clear();
  SurfaceCapabilities no_present = good;
  no_present.present_modes.clear();
  SurfaceCapabilities no_alpha = good;
  no_alpha.alpha_modes.clear();

  struct Case {
    const char* name;
    StartupWindow window;
    StartupOptions options;
    const char* message_start;
  };
  // The adapter case passes WGPUBackendType_Metal in its options, so no adapter on software Vulkan
  // matches.
  const Case cases[] = {
      {"window size", {[]() -> Result<WindowSize> { return fail("window is gone"); }, surface_with(good)}, {},
       "failed to read window inner size: window is gone"},
      {"surface", {ok_size, []() -> Result<std::unique_ptr<OffscreenSurface>> { return fail("no handle"); }}, {},
       "failed to create the GPU surface from the window: no handle"},
      {"adapter", {ok_size, surface_with(good)}, {WGPUBackendType_Metal}, "no suitable GPU adapter found"},
      {"no format", {ok_size, surface_with(no_format)}, {}, "surface configuration failed: no format"},
      {"no present mode", {ok_size, surface_with(no_present)}, {}, "surface configuration failed: no present mode"},
      {"no alpha mode", {ok_size, surface_with(no_alpha)}, {}, "surface configuration failed: no alpha mode"},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE puts the case name on any failure raised inside this iteration.
    SCOPED_TRACE(c.name);
    auto state = start_gpu(c.window, c.options);
    ASSERT_FALSE(state.ok());
    // rfind(prefix, 0) == 0 tests for a prefix, so whatever text follows the step's message may
    // vary.
    EXPECT_EQ(state.error().rfind(c.message_start, 0), 0U) << state.error();
  }
}

}  // namespace
}  // namespace velto::gpu
