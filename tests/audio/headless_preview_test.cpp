// The media-page preview through velto-headless on the real backend start-up (software Vulkan
// through Mesa's lavapipe, the device-less mixer): progress and end events, a seek that ends a
// playback, the frames presented, and the threads over many plays and stops.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures.h"
#include "headless_host.h"
#include "software_vulkan.h"
#include "thread_count.h"

namespace velto::audio::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr int kWindowWidth = 1280;  // velto-headless's window
constexpr int kWindowHeight = 720;
constexpr int kClipWidth = 160;
constexpr int kClipHeight = 120;

class HeadlessPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(velto::testing::use_software_vulkan());
    std::string pattern = (fs::temp_directory_path() / "velto-preview-XXXXXX").string();
    frames_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(frames_, ec);
  }

  std::vector<json> named(const std::vector<json>& events, const std::string& name) {
    std::vector<json> out;
    for (const json& e : events) {
      if (e["event"] == name) out.push_back(e);
    }
    return out;
  }

  fs::path frames_;
};

// The RGBA pixels of a PNG, read back with the ffmpeg tool.
std::vector<std::uint8_t> png_pixels(const fs::path& png) {
  std::vector<std::uint8_t> pixels;
  const std::string command = "ffmpeg -v error -nostdin -i '" + png.string() + "' -f rawvideo -pix_fmt rgba -";
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) pixels.insert(pixels.end(), buffer, buffer + n);
    ::pclose(pipe);
  }
  return pixels;
}

TEST_F(HeadlessPreview, PlaySeekAndThePresentedFrames) {
  const std::string clip = fixture("clip.mp4");
  {
    HeadlessHost host(VELTO_HEADLESS_PATH, {"--backend=real", "--frames", frames_.string(), "--linger", "0"});
    ASSERT_EQ(host.request("wait_for_backend_ready"), (json{{"id", 1}, {"ok", nullptr}}));
    ASSERT_EQ(host.request("set_preview_rect", {{"x", 0}, {"y", 0}, {"width", kClipWidth}, {"height", kClipHeight}})["ok"],
              nullptr);

    // A range plays to its end: progress at most every 100 ms, the end time exactly, then the end.
    ASSERT_EQ(host.request("preview_play", {{"path", clip}, {"startSeconds", 0.2}, {"endSeconds", 1.0}})["ok"], nullptr);
    ASSERT_TRUE(host.wait_for_events("preview-ended", 1, 20s));
    const std::vector<json> played = host.events();
    ASSERT_GE(played.size(), 3U);
    EXPECT_EQ(played.back(), (json{{"event", "preview-ended"}, {"payload", nullptr}}));
    EXPECT_EQ(played[played.size() - 2], (json{{"event", "preview-progress"}, {"payload", 1.0}}));
    const std::vector<json> progress = named(played, "preview-progress");
    EXPECT_GE(progress.front()["payload"].get<double>(), 0.2);
    for (std::size_t i = 1; i + 1 < progress.size(); ++i) {
      EXPECT_GE(progress[i]["payload"].get<double>() - progress[i - 1]["payload"].get<double>(), 0.1 - 1e-9);
    }

    // A seek during a playback ends it, and a stopped playback never reports its end: nothing of it
    // comes after the seek's answer. A slow machine can let the playback reach its end before the
    // seek is handled: its end (after its last progress, at its end time) then comes before the
    // seek's answer. The order of the lines tells the two apart, whatever the timing.
    const std::size_t before_play = host.lines().size();
    ASSERT_EQ(host.request("preview_play", {{"path", clip}, {"startSeconds", 0.0}, {"endSeconds", 1.5}})["ok"], nullptr);
    ASSERT_TRUE(host.wait_for_events("preview-progress", progress.size() + 1, 10s));
    const int seek = host.send("preview_seek", {{"path", clip}, {"seconds", 1.0}});
    ASSERT_EQ(host.answer(seek)["ok"], nullptr);
    std::this_thread::sleep_for(1800ms);  // past the stopped playback's end time
    const std::vector<json> lines = host.lines();
    bool seek_answered = false;
    double last_progress = -1.0;
    for (std::size_t i = before_play; i < lines.size(); ++i) {
      const json& line = lines[i];
      if (line.value("id", -1) == seek) seek_answered = true;
      if (line.value("event", std::string()) == "preview-progress") last_progress = line["payload"].get<double>();
      if (line.value("event", std::string()) != "preview-ended") continue;
      EXPECT_FALSE(seek_answered) << "the playback the seek stopped reported its end after the seek's answer";
      EXPECT_EQ(last_progress, 1.5) << "an end reported before the playback reached its end time";
      std::fprintf(stderr, "the playback reached its end before the seek was handled\n");
    }
    ASSERT_EQ(host.request("preview_pause")["ok"], nullptr);

    // A file that does not open is rejected with FFmpeg's text.
    EXPECT_EQ(host.request("preview_play", {{"path", fixture("missing.mp4")}, {"startSeconds", 0}, {"endSeconds", 1}})["err"],
              "No such file or directory");
    EXPECT_EQ(host.finish(), 0);
  }

  // Each frame presented with the clip in the preview rectangle shows one of the file's pictures.
  std::vector<std::uint8_t> oracle;
  {
    std::ifstream in(fixture("clip.mp4.rgba"), std::ios::binary);
    oracle.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::size_t picture_bytes = std::size_t{kClipWidth} * kClipHeight * 4;
  ASSERT_EQ(oracle.size(), 50 * picture_bytes);
  std::size_t matched = 0;
  int last_index = -1;
  for (int n = 1; fs::exists(frames_ / ("frame-" + std::to_string(n) + ".png")); ++n) {
    const std::vector<std::uint8_t> pixels = png_pixels(frames_ / ("frame-" + std::to_string(n) + ".png"));
    ASSERT_EQ(pixels.size(), std::size_t{kWindowWidth} * kWindowHeight * 4) << n;
    auto at = [&](int x, int y, int c) { return pixels[(static_cast<std::size_t>(y) * kWindowWidth + x) * 4 + c]; };
    long brightness = 0;
    for (int y = 0; y < kClipHeight; ++y) {
      for (int x = 0; x < kClipWidth; ++x) brightness += at(x, y, 0) + at(x, y, 1) + at(x, y, 2);
    }
    if (brightness == 0) continue;  // the black frames before the first picture
    // Outside the rectangle nothing is drawn.
    EXPECT_EQ(at(kClipWidth + 5, 5, 0) + at(kClipWidth + 5, 5, 1), 0) << n;
    double best = 1e9;
    int best_index = -1;
    for (int i = 0; i < 50; ++i) {
      double diff = 0;
      for (int y = 0; y < kClipHeight; ++y) {
        for (int x = 0; x < kClipWidth; ++x) {
          for (int c = 0; c < 3; ++c) {
            diff += std::abs(static_cast<int>(at(x, y, c)) -
                             oracle[static_cast<std::size_t>(i) * picture_bytes + (static_cast<std::size_t>(y) * kClipWidth + x) * 4 + c]);
          }
        }
      }
      diff /= kClipWidth * kClipHeight * 3.0;
      if (diff < best) {
        best = diff;
        best_index = i;
      }
    }
    EXPECT_LT(best, 1.5) << "frame-" << n << " is none of the file's pictures";
    last_index = best_index;
    ++matched;
  }
  EXPECT_GE(matched, 2U);  // at least one picture of the playback and the seek's (slow builds skip frames)
  EXPECT_EQ(last_index, 25);  // the seek's picture stays last
}

TEST_F(HeadlessPreview, APauseSentRightAfterAPlayStopsIt) {
  HeadlessHost host(VELTO_HEADLESS_PATH, {"--backend=real", "--linger", "0"});
  ASSERT_EQ(host.request("wait_for_backend_ready")["ok"], nullptr);
  // The pause is sent before the play is answered, mostly while the play still opens its file
  // (each round spells the path anew, so a decoder is opened every time).
  for (int round = 0; round < 5; ++round) {
    std::string path = std::string(VELTO_AUDIO_FIXTURES) + "/";
    for (int i = 0; i < round; ++i) path += "./";
    const int play = host.send("preview_play", {{"path", path + "clip.mp4"}, {"startSeconds", 0.0}, {"endSeconds", 0.4}});
    const int pause = host.send("preview_pause");
    EXPECT_EQ(host.answer(play)["ok"], nullptr) << round;
    EXPECT_EQ(host.answer(pause)["ok"], nullptr) << round;
  }
  // None of them plays to its end (0.4 s of media).
  EXPECT_FALSE(host.wait_for_events("preview-ended", 1, 2000ms));
  EXPECT_EQ(host.finish(), 0);
}

TEST_F(HeadlessPreview, ThreadsComeBackAfterFiftyPlaysAndStops) {
  const std::string clip = fixture("clip.mp4");
  HeadlessHost host(VELTO_HEADLESS_PATH, {"--backend=real", "--linger", "0"});
  const std::string proc = "/proc/" + std::to_string(host.pid());
  ASSERT_EQ(host.request("wait_for_backend_ready")["ok"], nullptr);
  // The decoder for the path stays open (with its own threads) from the first play on.
  ASSERT_EQ(host.request("preview_play", {{"path", clip}, {"startSeconds", 0.0}, {"endSeconds", 2.0}})["ok"], nullptr);
  ASSERT_TRUE(host.wait_for_events("preview-progress", 1, 10s));
  ASSERT_EQ(host.request("preview_pause")["ok"], nullptr);
  std::this_thread::sleep_for(500ms);
  const int baseline = thread_count(proc);
  ASSERT_GT(baseline, 0);
  for (int cycle = 0; cycle < 50; ++cycle) {
    ASSERT_EQ(host.request("preview_play", {{"path", clip}, {"startSeconds", 0.02 * cycle}, {"endSeconds", 2.0}})["ok"],
              nullptr);
    ASSERT_EQ(host.request("preview_pause")["ok"], nullptr);
  }
  EXPECT_LE(wait_for_threads_at_most(baseline, 5000ms, proc), baseline);
  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace velto::audio::testing
