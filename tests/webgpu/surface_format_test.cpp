// Which format, size and modes start-up configures the surface with.

#include "webgpu/gpu_startup.h"
#include "webgpu/surface_format.h"
#include "webgpu/wgpu_handles.h"

#include <gtest/gtest.h>

namespace velto::gpu {
namespace {

// The first sRGB format in list order wins, whatever its family, including compressed BC7 and ASTC
// formats. A list with no sRGB format, or an empty list, gives none.
TEST(ChooseSurfaceFormat, FirstSrgbFormatOrNone) {
  struct Case {
    std::vector<WGPUTextureFormat> formats;
    std::optional<WGPUTextureFormat> want;
  };
  const Case cases[] = {
      {{WGPUTextureFormat_BGRA8Unorm, WGPUTextureFormat_BGRA8UnormSrgb, WGPUTextureFormat_RGBA8UnormSrgb},
       WGPUTextureFormat_BGRA8UnormSrgb},
      {{WGPUTextureFormat_RGBA8Unorm, WGPUTextureFormat_BGRA8Unorm}, std::nullopt},
      {{WGPUTextureFormat_RGBA16Float, WGPUTextureFormat_BC7RGBAUnormSrgb}, WGPUTextureFormat_BC7RGBAUnormSrgb},
      {{WGPUTextureFormat_ASTC12x12UnormSrgb}, WGPUTextureFormat_ASTC12x12UnormSrgb},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_surface_format(c.formats), c.want);
}

// Present modes Mailbox then Fifo, and alpha modes Premultiplied then Opaque. With these, a config
// that picks the first entry of each list can be told apart from one that always picks the same
// mode.
SurfaceCapabilities caps(std::vector<WGPUTextureFormat> formats) {
  return {std::move(formats), {WGPUPresentMode_Mailbox, WGPUPresentMode_Fifo},
          {WGPUCompositeAlphaMode_Premultiplied, WGPUCompositeAlphaMode_Opaque}};
}

TEST(InitialSurfaceConfig, TakesFirstSrgbFirstModesAndAtLeastOnePixel) {
  // A 0 × 0 window is configured as 1 × 1. The sRGB format is chosen even though it comes second
  // in the list.
  auto config = initial_surface_config(caps({WGPUTextureFormat_RGBA8Unorm, WGPUTextureFormat_RGBA8UnormSrgb}), {0, 0});
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->format, WGPUTextureFormat_RGBA8UnormSrgb);
  EXPECT_EQ(config->width, 1U);
  EXPECT_EQ(config->height, 1U);
  EXPECT_EQ(config->usage, WGPUTextureUsage_RenderAttachment);
  EXPECT_EQ(config->present_mode, WGPUPresentMode_Mailbox);
  EXPECT_EQ(config->alpha_mode, WGPUCompositeAlphaMode_Premultiplied);
  EXPECT_EQ(config->desired_maximum_frame_latency, 2U);
  EXPECT_TRUE(config->view_formats.empty());

  // Without any sRGB format, the config falls back to the first format listed.
  auto linear = initial_surface_config(caps({WGPUTextureFormat_BGRA8Unorm, WGPUTextureFormat_RGBA8Unorm}), {640, 480});
  ASSERT_TRUE(linear.ok());
  EXPECT_EQ(linear->format, WGPUTextureFormat_BGRA8Unorm);
  EXPECT_EQ(linear->width, 640U);
  EXPECT_EQ(linear->height, 480U);
}

// Each capability list left empty makes the config fail. The error names that list and reports
// index 0 out of bounds.
TEST(InitialSurfaceConfig, EmptyListsFailNamingTheList) {
  SurfaceCapabilities no_format = caps({});
  SurfaceCapabilities no_present = caps({WGPUTextureFormat_RGBA8Unorm});
  no_present.present_modes.clear();
  SurfaceCapabilities no_alpha = caps({WGPUTextureFormat_RGBA8Unorm});
  no_alpha.alpha_modes.clear();
  const std::pair<SurfaceCapabilities, const char*> cases[] = {
      {no_format, "no format"}, {no_present, "no present mode"}, {no_alpha, "no alpha mode"}};
  for (const auto& [capabilities, words] : cases) {
    auto config = initial_surface_config(capabilities, {4, 4});
    ASSERT_FALSE(config.ok());
    EXPECT_NE(config.error().find(words), std::string::npos) << config.error();
    EXPECT_NE(config.error().find("index 0 is out of bounds"), std::string::npos) << config.error();
  }
}

}  // namespace
}  // namespace velto::gpu

namespace velto::gpu {
namespace {

// Newlines, carriage returns, tabs and runs of spaces each collapse into one space, and the ends
// are trimmed. For example, "\n\nCaused by:\n    In" becomes " Caused by: In". An empty text stays
// empty.
TEST(OneLine, GpuMessagesFitOnOneStandardErrorLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"Validation Error\n\nCaused by:\n    In a draw command\n", "Validation Error Caused by: In a draw command"},
      {"plain", "plain"},
      {"\r\n\tleading and trailing \n", "leading and trailing"},
      {"", ""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(one_line(text), want);
}

}  // namespace
}  // namespace velto::gpu
