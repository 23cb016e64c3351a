// The playback engine through velto-headless --backend=real --frames DIR, on two generated 1080p
// H.264 clips: pushes, a seek, a second of playback and a stop. The written frames are compared
// with ffmpeg's composite of the same clips, and the frame-ready payloads are checked in order.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "headless_session.h"

namespace velto::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kLavapipe = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "velto-engine-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

bool ffmpeg(const std::string& args) {
  return std::system(("ffmpeg -hide_banner -loglevel error -nostdin -y " + args).c_str()) == 0;
}

std::vector<std::uint8_t> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The highest-numbered frame-<n>.png, once no new one has appeared for a while.
fs::path latest_frame(const fs::path& dir) {
  std::size_t count = 0;
  for (int still = 0; still < 5;) {
    std::size_t now = 0;
    for (const auto& entry : fs::directory_iterator(dir)) now += entry.path().extension() == ".png" ? 1 : 0;
    still = now == count ? still + 1 : 0;
    count = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  return dir / ("frame-" + std::to_string(count) + ".png");
}

// RGBA of a PNG, decoded by ffmpeg into raw bytes.
std::vector<std::uint8_t> png_pixels(const fs::path& png, const fs::path& scratch) {
  const fs::path raw = scratch / "decoded.rgba";
  if (!ffmpeg("-i '" + png.string() + "' -pix_fmt rgba -f rawvideo '" + raw.string() + "'")) return {};
  return read_all(raw);
}

struct Point {
  int x, y;
};

::testing::AssertionResult same_colours(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected,
                                        int width, const std::vector<Point>& points) {
  for (const Point& p : points) {
    const std::size_t at = (static_cast<std::size_t>(p.y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(p.x)) * 4;
    if (at + 3 >= actual.size() || at + 3 >= expected.size()) return ::testing::AssertionFailure() << "short image";
    for (std::size_t c = 0; c < 3; ++c) {
      if (std::abs(int{actual[at + c]} - int{expected[at + c]}) > 12) {
        return ::testing::AssertionFailure() << "at " << p.x << "," << p.y << " channel " << c << ": "
                                             << int{actual[at + c]} << " expected " << int{expected[at + c]};
      }
    }
  }
  return ::testing::AssertionSuccess();
}

json clip(const std::string& id, const std::string& asset, json transform) {
  return {{"type", "video"}, {"id", id}, {"assetId", asset}, {"name", id}, {"inPoint", 0}, {"outPoint", 30},
          {"groupId", 0}, {"startFrame", 0}, {"speed", 1}, {"transform", transform}};
}

TEST(HeadlessEngine, PlaysATwoTrackTimelineIntoTheWrittenFrames) {
  ASSERT_TRUE(fs::exists(kLavapipe)) << "mesa-vulkan-drivers is not installed";
  ::setenv("VK_ICD_FILENAMES", kLavapipe, 1);
  const char* asan = std::getenv("ASAN_OPTIONS");
  ::setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
  ScratchDir scratch;
  const fs::path frames = scratch.path() / "frames";
  fs::create_directories(frames);
  // The bottom clip changes colour with every frame, so a wrong frame index shows; the top one is
  // flat and placed in the bottom-right quarter at half size.
  const std::string hue = (scratch.path() / "hue.mp4").string();
  const std::string blue = (scratch.path() / "blue.mp4").string();
  const std::string x264 = " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 60 ";
  ASSERT_TRUE(ffmpeg("-f lavfi -i color=c=red:s=1920x1080:r=10:d=3,hue=h=n*11 " + x264 + "'" + hue + "'"));
  ASSERT_TRUE(ffmpeg("-f lavfi -i color=c=0x2040e0:s=1920x1080:r=10:d=3 " + x264 + "'" + blue + "'"));
  // ffmpeg's composite at the headless surface's 1280 x 720.
  const fs::path reference = scratch.path() / "reference.rgba";
  ASSERT_TRUE(ffmpeg("-i '" + hue + "' -i '" + blue +
                     "' -filter_complex '[0:v]scale=1280:720[bg];[1:v]scale=640:360[fg];[bg][fg]overlay=640:360' "
                     "-sws_flags bilinear -pix_fmt rgba -f rawvideo '" + reference.string() + "'"));
  const std::vector<std::uint8_t> all_reference = read_all(reference);
  constexpr std::size_t kFrameBytes = 1280U * 720U * 4U;
  ASSERT_EQ(all_reference.size(), 30 * kFrameBytes);
  auto reference_frame = [&](std::int64_t n) {
    const auto begin = all_reference.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(n) * kFrameBytes);
    return std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(kFrameBytes));
  };
  const std::vector<Point> points = {{200, 200}, {600, 650}, {1200, 100}, {700, 400}, {1200, 680}, {960, 540}};

  HeadlessSession host(VELTO_HEADLESS_PATH, {"--backend=real", "--frames", frames.string(), "--linger", "0"});
  ASSERT_EQ(host.request("wait_for_backend_ready"), (json{{"id", 1}, {"ok", nullptr}}));
  ASSERT_EQ(host.request("set_preview_rect", {{"x", 0}, {"y", 0}, {"width", 1280}, {"height", 720}})["ok"], nullptr);
  const json project = {{"id", "p"}, {"name", "P"}, {"fps", 10}, {"width", 1920}, {"height", 1080}, {"bitdepth", 8},
                        {"samplerate", 48000}, {"createdAt", "t0"}, {"updatedAt", "t1"}};
  ASSERT_EQ(host.request("update_project", {{"project", project}})["ok"], nullptr);
  const json assets = json::array({{{"id", "hue"}, {"name", "hue"}, {"type", "video"}, {"duration", 3}, {"path", hue}},
                                   {{"id", "blue"}, {"name", "blue"}, {"type", "video"}, {"duration", 3}, {"path", blue}}});
  ASSERT_EQ(host.request("update_media_pool", {{"mediaPool", {{"assets", assets}}}})["ok"], nullptr);
  const json identity = {{"x", 0}, {"y", 0}, {"scaleX", 1}, {"scaleY", 1}, {"rotation", 0}, {"opacity", 1}};
  const json quarter = {{"x", 480}, {"y", 270}, {"scaleX", 0.5}, {"scaleY", 0.5}, {"rotation", 0}, {"opacity", 1}};
  const json timeline = {
      {"id", "t"}, {"name", "T"}, {"audioTrack", json::array()},
      {"videoTrack", json::array({{{"id", "v1"}, {"name", "V1"}, {"clips", json::array({clip("bottom", "hue", identity)})}},
                                  {{"id", "v2"}, {"name", "V2"}, {"clips", json::array({clip("top", "blue", quarter)})}}})},
      {"fps", 10}, {"width", 1920}, {"height", 1080}};
  ASSERT_EQ(host.request("update_timelines", {{"timelines", json::array({timeline})}})["ok"], nullptr);

  auto frame_ready = [](std::int64_t frame, bool playing) {
    return [frame, playing](const json& e) {
      return e["event"] == "frame-ready" && e["payload"]["playback"]["currentFrame"] == frame &&
             e["payload"]["playback"]["isPlaying"] == playing;
    };
  };
  ASSERT_EQ(host.request("seek_to", {{"frame", 5}})["ok"], nullptr);
  auto seeked = host.wait_event(frame_ready(5, false));
  ASSERT_TRUE(seeked);
  EXPECT_EQ((*seeked)["payload"]["activeClips"].size(), 2U);
  EXPECT_TRUE(same_colours(png_pixels(latest_frame(frames), scratch.path()), reference_frame(5), 1280, points));

  ASSERT_EQ(host.request("start_playback")["ok"], nullptr);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_EQ(host.request("stop_playback")["ok"], nullptr);
  auto stopped = host.wait_event([](const json& e) {
    return e["event"] == "frame-ready" && e["payload"]["playback"]["isPlaying"] == false &&
           e["payload"]["playback"]["currentFrame"] != 5;
  });
  ASSERT_TRUE(stopped);
  const std::int64_t last = (*stopped)["payload"]["playback"]["currentFrame"].get<std::int64_t>();
  EXPECT_GT(last, 6);
  EXPECT_LT(last, 29);
  EXPECT_TRUE(same_colours(png_pixels(latest_frame(frames), scratch.path()), reference_frame(last), 1280, points));

  // The payloads come in sequence order; the playing generation advances one frame at a time
  // with both clips active.
  std::uint64_t sequence = 0;
  std::int64_t previous = -1;
  std::uint64_t playing_sequence = 0;
  for (const json& e : host.events()) {
    if (e["event"] != "frame-ready") continue;
    const json& payload = e["payload"];
    EXPECT_GE(payload["sequence"].get<std::uint64_t>(), sequence);
    sequence = payload["sequence"].get<std::uint64_t>();
    if (payload["playback"]["isPlaying"] == true) {
      if (playing_sequence == sequence) {
        EXPECT_EQ(payload["playback"]["currentFrame"].get<std::int64_t>(), previous + 1);
      }
      playing_sequence = sequence;
      previous = payload["playback"]["currentFrame"].get<std::int64_t>();
      EXPECT_TRUE(payload["activeClips"].contains("bottom"));
      EXPECT_TRUE(payload["activeClips"].contains("top"));
    }
  }
  EXPECT_GE(previous, 7);
  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace velto::testing
