// Clips whose display matrix turns or mirrors their pictures, through velto-headless --backend=real
// --frames DIR: the import probe's size, the thumbnail, the media-page preview and the timeline's
// clip are the pictures ffmpeg's own decode shows (it applies the display matrix). Each picture of
// the fixtures has four flat quarters of different colours, so each turn and mirror shows apart;
// its blue channel carries the frame number.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frame_files.h"
#include "headless_session.h"
#include "software_vulkan.h"

namespace velto::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string media(const std::string& name) { return std::string(VELTO_MEDIA_FIXTURES) + "/" + name; }

std::vector<std::uint8_t> from_base64(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<std::uint8_t> out;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const int v = value(c);
    if (v < 0) break;
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>((bits >> count) & 0xFF));
    }
  }
  return out;
}

// Frame `index` of the fixture's oracle (frames of width × height RGBA back to back).
std::vector<std::uint8_t> oracle(const std::string& name, std::uint32_t width, std::uint32_t height, std::int64_t index) {
  std::ifstream in(media(name + ".rgba"), std::ios::binary);
  const std::size_t size = std::size_t{width} * height * 4;
  std::vector<std::uint8_t> frame(size);
  in.seekg(static_cast<std::streamoff>(static_cast<std::size_t>(index) * size));
  in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(size));
  return in ? frame : std::vector<std::uint8_t>{};
}

struct Rgb {
  int r, g, b;
};

Rgb pixel(const std::vector<std::uint8_t>& rgba, std::uint32_t width, double x, double y) {
  const std::size_t at = (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4;
  if (at + 3 >= rgba.size()) return {-1000, -1000, -1000};
  return {rgba[at], rgba[at + 1], rgba[at + 2]};
}

::testing::AssertionResult near(Rgb got, Rgb want) {
  if (std::abs(got.r - want.r) <= 16 && std::abs(got.g - want.g) <= 16 && std::abs(got.b - want.b) <= 16) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << got.r << "," << got.g << "," << got.b << ") where ffmpeg shows ("
                                       << want.r << "," << want.g << "," << want.b << ")";
}

// The centres of the four quarters of a picture drawn over the area (left, top, width, height) of a
// written frame match those of ffmpeg's picture.
::testing::AssertionResult quarters_match(const std::vector<std::uint8_t>& written, std::uint32_t written_width,
                                          double left, double top, double width, double height,
                                          const std::vector<std::uint8_t>& expected, std::uint32_t shown_width,
                                          std::uint32_t shown_height) {
  for (const double fx : {0.25, 0.75}) {
    for (const double fy : {0.25, 0.75}) {
      auto same = near(pixel(written, written_width, left + width * fx, top + height * fy),
                       pixel(expected, shown_width, shown_width * fx, shown_height * fy));
      if (!same) return same << " in the quarter at " << fx << "," << fy;
    }
  }
  return ::testing::AssertionSuccess();
}

double mean_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int{a[i]} - int{b[i]});
  return sum / static_cast<double>(a.size());
}

TEST(HeadlessOrientation, TurnedClipsShowAsFfmpegShowsThem) {
  ASSERT_TRUE(use_software_vulkan());
  ScratchDir scratch;
  const fs::path frames = scratch.path() / "frames";
  fs::create_directories(frames);
  HeadlessSession host(VELTO_HEADLESS_PATH, {"--backend=real", "--frames", frames.string(), "--linger", "0"});
  ASSERT_EQ(host.request("wait_for_backend_ready"), (json{{"id", 1}, {"ok", nullptr}}));
  // The surface is 1280x720: the 1920x1080 canvas is drawn at two thirds.
  ASSERT_EQ(host.request("set_preview_rect", {{"x", 0}, {"y", 0}, {"width", 1280}, {"height", 720}})["ok"], nullptr);
  const json project = {{"id", "p"}, {"name", "P"}, {"fps", 25}, {"width", 1920}, {"height", 1080}, {"bitdepth", 8},
                        {"samplerate", 48000}, {"createdAt", "t0"}, {"updatedAt", "t1"}};
  ASSERT_EQ(host.request("update_project", {{"project", project}})["ok"], nullptr);

  struct Case {
    const char* name;
    std::uint32_t shown_width, shown_height;
  };
  // The 160x96 pictures: as decoded, turned each way, mirrored, and mirrored across the diagonal.
  const std::vector<Case> cases = {
      {"quarters.mp4", 160, 96},   {"rotate_90.mp4", 96, 160}, {"rotate_180.mp4", 160, 96},
      {"rotate_270.mp4", 96, 160}, {"mirror.mp4", 160, 96},    {"mirror_diagonal.mp4", 96, 160},
  };
  constexpr std::int64_t kFrame = 10;  // 0.4 s at 25 fps
  int n = 0;
  json assets = json::array();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = media(c.name);
    const std::vector<std::uint8_t> expected = oracle(c.name, c.shown_width, c.shown_height, kFrame);
    ASSERT_FALSE(expected.empty());

    const json imported = host.request("import_paths", {{"paths", {path}}});
    ASSERT_TRUE(imported.contains("ok") && imported["ok"].size() == 1) << imported.dump();
    EXPECT_EQ(imported["ok"][0]["width"], c.shown_width);
    EXPECT_EQ(imported["ok"][0]["height"], c.shown_height);

    const json thumbnail = host.request("generate_thumbnail", {{"path", path}, {"atSeconds", 0.4}});
    ASSERT_TRUE(thumbnail.contains("ok")) << thumbnail.dump();
    EXPECT_EQ(thumbnail["ok"]["width"], c.shown_width);
    EXPECT_EQ(thumbnail["ok"]["height"], c.shown_height);
    EXPECT_LE(mean_difference(from_base64(thumbnail["ok"]["rgbaBase64"].get<std::string>()), expected), 3.0);

    // The media-page preview fits the shown picture inside the preview rectangle, centred.
    ASSERT_EQ(host.request("preview_seek", {{"path", path}, {"seconds", 0.4}})["ok"], nullptr);
    const auto previewed = png_pixels(latest_frame(frames), scratch.path());
    ASSERT_EQ(previewed.size(), 1280U * 720U * 4U);
    const double shown = std::min(1280.0 / c.shown_width, 720.0 / c.shown_height);
    EXPECT_TRUE(quarters_match(previewed, 1280, (1280.0 - c.shown_width * shown) / 2.0,
                               (720.0 - c.shown_height * shown) / 2.0, c.shown_width * shown,
                               c.shown_height * shown, expected, c.shown_width, c.shown_height))
        << "media-page preview";

    // On the timeline the clip is fitted into the canvas at its shown size, centred.
    const std::string asset = "a" + std::to_string(n);
    const std::string clip_id = "c" + std::to_string(n++);
    assets.push_back({{"id", asset}, {"name", asset}, {"type", "video"}, {"duration", 1}, {"path", path}});
    ASSERT_EQ(host.request("update_media_pool", {{"mediaPool", {{"assets", assets}}}})["ok"], nullptr);
    const json clip = {{"type", "video"}, {"id", clip_id}, {"assetId", asset}, {"name", clip_id}, {"inPoint", 0},
                       {"outPoint", 25}, {"groupId", 0}, {"startFrame", 0}, {"speed", 1},
                       {"transform", {{"x", 0}, {"y", 0}, {"scaleX", 1}, {"scaleY", 1}, {"rotation", 0}, {"opacity", 1}}}};
    const json timeline = {{"id", "t"}, {"name", "T"}, {"audioTrack", json::array()},
                           {"videoTrack", json::array({{{"id", "v1"}, {"name", "V1"}, {"clips", json::array({clip})}}})},
                           {"fps", 25}, {"width", 1920}, {"height", 1080}};
    ASSERT_EQ(host.request("update_timelines", {{"timelines", json::array({timeline})}})["ok"], nullptr);
    ASSERT_EQ(host.request("seek_to", {{"frame", kFrame}})["ok"], nullptr);
    ASSERT_TRUE(host.wait_event([&](const json& e) {
      return e["event"] == "frame-ready" && e["payload"]["playback"]["currentFrame"] == kFrame &&
             e["payload"]["activeClips"].size() == 1 && e["payload"]["activeClips"].contains(clip_id);
    }));
    const auto drawn = png_pixels(latest_frame(frames), scratch.path());
    ASSERT_EQ(drawn.size(), 1280U * 720U * 4U);
    const double fit = std::min(1920.0 / c.shown_width, 1080.0 / c.shown_height) * (1280.0 / 1920.0);
    const double width = c.shown_width * fit;
    const double height = c.shown_height * fit;
    const double left = (1280.0 - width) / 2.0;
    const double top = (720.0 - height) / 2.0;
    EXPECT_TRUE(quarters_match(drawn, 1280, left, top, width, height, expected, c.shown_width, c.shown_height))
        << "timeline";
    // Beside a portrait picture the canvas stays empty.
    if (c.shown_height > c.shown_width) {
      EXPECT_TRUE(near(pixel(drawn, 1280, left / 2.0, 360), Rgb{0, 0, 0}));
    }
  }
  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace velto::testing
