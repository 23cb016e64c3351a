// The GPU frame cache through velto-headless --backend=real --frames DIR: with a budget set and
// playback paused, the cache warmer composites the frames ahead of the playhead; playback then
// presents them without a decoder call (counted from the VELTO_TRACE_DECODES lines on standard
// error), and a frame presented from the cache reads back as the direct path draws it.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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

std::vector<std::string> decode_lines(const fs::path& log) {
  std::ifstream in(log);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("engine: decoding ", 0) == 0) out.push_back(line);
  }
  return out;
}

// Starts velto-headless with its standard error going to `log` (this process's own is restored).
std::unique_ptr<HeadlessSession> start_logged(const std::vector<std::string>& args, const fs::path& log) {
  const int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(file, STDERR_FILENO);
  auto session = std::make_unique<HeadlessSession>(VELTO_HEADLESS_PATH, args);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(file);
  return session;
}

TEST(HeadlessFrameCache, WarmedFramesPlayWithoutDecodingAndMatchTheDirectPath) {
  ASSERT_TRUE(use_software_vulkan());
  ::setenv("VELTO_TRACE_DECODES", "1", 1);
  ScratchDir scratch;
  const fs::path frames = scratch.path() / "frames";
  fs::create_directories(frames);
  // A picture that changes with every frame, so a wrong frame shows.
  const std::string hue = (scratch.path() / "hue.mp4").string();
  ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=s=640x360:r=10:d=2,hue=h=n*11 -c:v libx264 -preset ultrafast "
                     "-pix_fmt yuv420p -g 60 '" + hue + "'"));
  const fs::path log = scratch.path() / "stderr.log";
  auto host = start_logged({"--backend=real", "--frames", frames.string(), "--linger", "0"}, log);
  ASSERT_EQ(host->request("wait_for_backend_ready"), (json{{"id", 1}, {"ok", nullptr}}));
  ASSERT_EQ(host->request("set_preview_rect", {{"x", 0}, {"y", 0}, {"width", 640}, {"height", 360}})["ok"], nullptr);
  // The direct path places clips on the project's canvas, the cache on the timeline's: the same here.
  ASSERT_EQ(host->request("set_project_size", {{"width", 640}, {"height", 360}})["ok"], nullptr);
  const json assets = json::array({{{"id", "hue"}, {"name", "hue"}, {"type", "video"}, {"duration", 2}, {"path", hue}}});
  ASSERT_EQ(host->request("update_media_pool", {{"mediaPool", {{"assets", assets}}}})["ok"], nullptr);
  // Below, a clip that fills the canvas texel for pixel (the cache copies it into the composite);
  // above, one moved, halved and half transparent (drawn and blended on both paths).
  auto clip = [](const char* id, const json& transform) {
    return json{{"type", "video"}, {"id", id},      {"assetId", "hue"}, {"name", id},   {"inPoint", 0},
                {"outPoint", 20},  {"groupId", 0},  {"startFrame", 0},  {"speed", 1}, {"transform", transform}};
  };
  const json under = clip("u", {{"x", 0}, {"y", 0}, {"scaleX", 1}, {"scaleY", 1}, {"rotation", 0}, {"opacity", 1}});
  const json over =
      clip("c", {{"x", 40}, {"y", -20}, {"scaleX", 0.5}, {"scaleY", 0.5}, {"rotation", 0}, {"opacity", 0.5}});
  const json timeline = {{"id", "t"},
                         {"name", "T"},
                         {"audioTrack", json::array()},
                         {"videoTrack", json::array({{{"id", "v1"}, {"name", "V1"}, {"clips", json::array({under})}},
                                                     {{"id", "v2"}, {"name", "V2"}, {"clips", json::array({over})}}})},
                         {"fps", 10},
                         {"width", 640},
                         {"height", 360}};
  ASSERT_EQ(host->request("update_timelines", {{"timelines", json::array({timeline})}})["ok"], nullptr);
  ASSERT_EQ(host->request("update_frame_cache_budget", {{"mb", 64}})["ok"], nullptr);
  auto frame_ready = [](std::int64_t frame, bool playing) {
    return [frame, playing](const json& e) {
      return e["event"] == "frame-ready" && e["payload"]["playback"]["currentFrame"] == frame &&
             e["payload"]["playback"]["isPlaying"] == playing;
    };
  };
  ASSERT_EQ(host->request("seek_to", {{"frame", 0}})["ok"], nullptr);
  ASSERT_TRUE(host->wait_event(frame_ready(0, false)));

  // Paused: the warmer decodes frames 1 to 19 ahead of the playhead.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  auto warmed = [&] {
    for (const std::string& line : decode_lines(log)) {
      if (line == "engine: decoding hue frame 19") return true;
    }
    return false;
  };
  while (!warmed() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(warmed());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last composite
  const std::size_t decodes_before = decode_lines(log).size();
  EXPECT_GE(decodes_before, 20U);

  // Playing to the end presents the warmed frames: no decoder call.
  ASSERT_EQ(host->request("start_playback")["ok"], nullptr);
  ASSERT_TRUE(host->wait_event(frame_ready(19, false)));
  const fs::path cached_png = latest_frame(frames);
  EXPECT_EQ(decode_lines(log).size(), decodes_before);

  // The same frame by the direct path: the budget 0 empties the cache, the seek draws it again.
  ASSERT_EQ(host->request("update_frame_cache_budget", {{"mb", 0}})["ok"], nullptr);
  ASSERT_EQ(host->request("seek_to", {{"frame", 19}})["ok"], nullptr);
  ASSERT_TRUE(host->wait_event(frame_ready(19, false)));
  const fs::path direct_png = latest_frame(frames);
  ASSERT_NE(cached_png, direct_png);
  const auto cached = png_pixels(cached_png, scratch.path());
  const auto direct = png_pixels(direct_png, scratch.path());
  ASSERT_EQ(cached.size(), 1280U * 720U * 4U);
  ASSERT_EQ(direct.size(), cached.size());
  // The preview rectangle has the canvas's size and the clips are moved by whole pixels, so both
  // paths sample alike and only sRGB round trips may differ, by a level or two.
  std::size_t off = 0;
  std::size_t far_off = 0;
  for (std::size_t i = 0; i < cached.size(); ++i) {
    const int d = std::abs(int{cached[i]} - int{direct[i]});
    off += d > 2 ? 1 : 0;
    far_off += d > 48 ? 1 : 0;
  }
  EXPECT_LT(off, cached.size() / 100) << off << " channel values differ by more than 2";
  EXPECT_LT(far_off, cached.size() / 1000) << far_off << " channel values differ by more than 48";
  EXPECT_EQ(host->finish(), 0);
}

}  // namespace
}  // namespace velto::testing
