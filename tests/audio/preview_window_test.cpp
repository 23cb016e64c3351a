// The media-page preview in the program's window under an X server (ctest runs this suite through
// xvfb-run): a page like the media page sets the preview rectangle and seeks the clip to 1 s, and
// the clip's picture shows in that rectangle beneath the transparent page. Software Vulkan
// (Mesa's lavapipe); the host runs in private XDG folders.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "host_process.h"
#include "temp_dir.h"
#include "x_screen.h"

namespace velto::audio::testing {
namespace {

using nlohmann::json;
using velto::testing::HostEnvironment;
using velto::testing::HostProcess;
using velto::testing::Image;
using velto::testing::TempDir;

constexpr const char* kLavapipe = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

TEST(PreviewWindow, SeekShowsTheClipInThePreviewRectangle) {
  ASSERT_TRUE(std::filesystem::exists(kLavapipe)) << "mesa-vulkan-drivers is not installed";
  ::setenv("VK_ICD_FILENAMES", kLavapipe, 1);
  TempDir dir;
  HostEnvironment env{dir.path()};
  HostProcess host(VELTO_PREVIEW_HOST, {}, env);
  auto seeked = host.next_report("seeked");
  ASSERT_TRUE(seeked) << host.stderr_text();
  EXPECT_EQ((*seeked)["ready"], json({{"ok", nullptr}}));
  EXPECT_EQ((*seeked)["stored"], json({{"ok", nullptr}}));
  ASSERT_EQ((*seeked)["seeked"], json({{"ok", nullptr}})) << seeked->dump();
  const json& rect = (*seeked)["rect"];
  const int left = rect.at("x").get<int>();
  const int top = rect.at("y").get<int>();
  ASSERT_EQ(json({left, top, rect.at("width").get<int>(), rect.at("height").get<int>()}), json({320, 200, 640, 480}));

  // Frame 25 of the clip (1 s at 25 fps), 160 x 120, drawn 4 times as large.
  std::vector<std::uint8_t> oracle;
  {
    std::ifstream in(fixture("clip.mp4.rgba"), std::ios::binary);
    oracle.assign(std::istreambuf_iterator<char>(in), {});
  }
  constexpr int kW = 160;
  constexpr int kH = 120;
  const std::size_t frame = 25 * std::size_t{kW} * kH * 4;
  ASSERT_GE(oracle.size(), frame + std::size_t{kW} * kH * 4);
  auto difference = [&](const Image& shot) {
    double sum = 0;
    int count = 0;
    for (int j = 1; j + 1 < kH; j += 3) {
      for (int i = 1; i + 1 < kW; i += 3) {
        for (int c = 0; c < 3; ++c) {
          sum += std::abs(shot.at(left + 4 * i + 2, top + 4 * j + 2, c) -
                          oracle[frame + (static_cast<std::size_t>(j) * kW + i) * 4 + c]);
          ++count;
        }
      }
    }
    return sum / count;
  };

  const std::string id = velto::testing::wait_for_velto_window();
  ASSERT_FALSE(id.empty());
  const std::string png = dir.path() + "/preview-window.png";
  // The preview widget shows the presented frame a few frames after the answer.
  double best = 1e9;
  Image shot;
  for (int attempt = 0; attempt < 100 && best > 8.0; ++attempt) {
    shot = velto::testing::screenshot(id, png) ? velto::testing::read_image(png) : Image{};
    if (shot.width >= left + 4 * kW && shot.height >= top + 4 * kH) best = std::min(best, difference(shot));
    if (best > 8.0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LT(best, 8.0) << "the preview rectangle does not show the clip's picture at 1 s";
  // Outside the rectangle the preview stays black beneath the transparent page.
  if (shot.width > 0) {
    EXPECT_LT(shot.at(left - 10, top + 100, 0) + shot.at(left - 10, top + 100, 1) + shot.at(left - 10, top + 100, 2), 30);
  }
  std::filesystem::copy_file(png, std::string(VELTO_TEST_ARTIFACTS) + "/preview-window.png",
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace velto::audio::testing
