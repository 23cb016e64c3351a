// Where the media-page preview draws a picture, through velto-headless on the real backend
// start-up (software Vulkan) with --frames: inside the preview rectangle with the picture's own
// aspect ratio (a clip's display matrix turning it first), centred, black around it. The clips are
// flat white, so the drawn box is measured against the black around it.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures.h"
#include "frame_files.h"
#include "headless_host.h"
#include "software_vulkan.h"

namespace velto::audio::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kWindowWidth = 1280;  // velto-headless's window
constexpr int kWindowHeight = 720;

// The bright pixels' bounding box (edges in pixels, right and bottom exclusive) and their count.
struct Box {
  int left = kWindowWidth, top = kWindowHeight, right = 0, bottom = 0;
  long bright = 0;
};

Box bright_box(const std::vector<std::uint8_t>& rgba) {
  Box box;
  for (int y = 0; y < kWindowHeight; ++y) {
    for (int x = 0; x < kWindowWidth; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * kWindowWidth + static_cast<std::size_t>(x)) * 4;
      if (rgba[at] + rgba[at + 1] + rgba[at + 2] < 3 * 128) continue;
      ++box.bright;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x + 1);
      box.bottom = std::max(box.bottom, y + 1);
    }
  }
  return box;
}

// The newest frame written: velto-headless writes each frame before its hand-over completes, and
// a command that draws answers after its frame's hand-over.
fs::path newest_frame(const fs::path& dir) {
  int n = 0;
  while (fs::exists(dir / ("frame-" + std::to_string(n + 1) + ".png"))) ++n;
  return dir / ("frame-" + std::to_string(n) + ".png");
}

TEST(HeadlessPreviewFit, PicturesKeepTheirShapeCentredInTheRectangle) {
  ASSERT_TRUE(velto::testing::use_software_vulkan());
  velto::testing::ScratchDir scratch;
  const fs::path frames = scratch.path() / "frames";
  fs::create_directories(frames);
  HeadlessHost host(VELTO_HEADLESS_PATH, {"--backend=real", "--frames", frames.string(), "--linger", "0"});
  ASSERT_EQ(host.request("wait_for_backend_ready")["ok"], nullptr);
  // A 16:9 rectangle away from the window's corner, as the page's preview box lies.
  constexpr double kX = 100, kY = 60, kW = 960, kH = 540;
  ASSERT_EQ(host.request("set_preview_rect", {{"x", kX}, {"y", kY}, {"width", kW}, {"height", kH}})["ok"], nullptr);

  struct Case {
    const char* file;
    double shown_width, shown_height;  // the picture as shown, after its display matrix
  };
  const Case cases[] = {
      {"white_16x9.mp4", 320, 180},             // the rectangle's own shape: fills it
      {"white_4x3.mp4", 240, 180},              // bars left and right
      {"white_21x9.mp4", 448, 192},             // bars above and below
      {"white_portrait.mp4", 288, 512},         // coded upright
      {"white_turned_portrait.mp4", 180, 320},  // coded 320x180, turned by its display matrix
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(host.request("preview_seek", {{"path", fixture(c.file)}, {"seconds", 0.2}})["ok"], nullptr);
    const std::vector<std::uint8_t> pixels = velto::testing::png_pixels(newest_frame(frames), scratch.path());
    ASSERT_EQ(pixels.size(), std::size_t{kWindowWidth} * kWindowHeight * 4);

    const double scale = std::min(kW / c.shown_width, kH / c.shown_height);
    const double width = c.shown_width * scale;
    const double height = c.shown_height * scale;
    const double left = kX + (kW - width) / 2.0;
    const double top = kY + (kH - height) / 2.0;
    const Box box = bright_box(pixels);
    EXPECT_NEAR(box.left, left, 1.0);
    EXPECT_NEAR(box.right, left + width, 1.0);
    EXPECT_NEAR(box.top, top, 1.0);
    EXPECT_NEAR(box.bottom, top + height, 1.0);
    // The box is filled, and nothing bright lies outside it.
    EXPECT_EQ(box.bright, static_cast<long>(box.right - box.left) * (box.bottom - box.top));
  }
  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace velto::audio::testing
