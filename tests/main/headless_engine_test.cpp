// The playback engine through velto-headless --backend=real --frames DIR, on two generated 1080p
// H.264 clips: pushes, a seek, a second of playback and a stop. The written frames are compared
// with ffmpeg's composite of the same clips, and the frame-ready payloads are checked in order.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixture_video.h"
#include "frame_files.h"
#include "headless_session.h"
#include "software_vulkan.h"

namespace velto::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A pixel position in image coordinates, with x as the column and y as the row. The same positions
// are sampled in both the actual and the expected image.
struct Point {
  int x, y;
};

::testing::AssertionResult same_colours(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected,
                                        int width, const std::vector<Point>& points) {
  // Only the listed points are compared. Both images are read as row-major RGBA, four bytes per
  // pixel and `width` pixels per row. The alpha byte is never compared.
  for (const Point& p : points) {
    // Byte offset of the pixel's red channel. For example, (200, 200) at width 1280 gives (200 *
    // 1280 + 200) * 4 = 1,024,800.
    const std::size_t at = (static_cast<std::size_t>(p.y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(p.x)) * 4;
    // Bounds are checked on the alpha byte, so the whole pixel must lie inside both images. A
    // short image fails the comparison instead of being read past its end.
    if (at + 3 >= actual.size() || at + 3 >= expected.size()) return ::testing::AssertionFailure() << "short image";
    for (std::size_t c = 0; c < 3; ++c) {
      // Each of red, green and blue may differ by up to 12. The bytes are widened to int first so
      // the subtraction cannot wrap around as unsigned.
      if (std::abs(int{actual[at + c]} - int{expected[at + c]}) > 12) {
        return ::testing::AssertionFailure() << "at " << p.x << "," << p.y << " channel " << c << ": "
                                             << int{actual[at + c]} << " expected " << int{expected[at + c]};
      }
    }
  }
  // Reached only when every point is within tolerance. An empty point list also passes.
  return ::testing::AssertionSuccess();
}

// A 30-frame clip (in 0, out 30) starting at timeline frame 0 at speed 1. At 10 fps this covers
// the whole of the 3-second generated files.
json clip(const std::string& id, const std::string& asset, json transform) {
  return {{"type", "video"}, {"id", id}, {"assetId", asset}, {"name", id}, {"inPoint", 0}, {"outPoint", 30},
          {"groupId", 0}, {"startFrame", 0}, {"speed", 1}, {"transform", transform}};
}

TEST(HeadlessEngine, PlaysATwoTrackTimelineIntoTheWrittenFrames) {
  ASSERT_TRUE(use_software_vulkan());
  ScratchDir scratch;
  const fs::path frames = scratch.path() / "frames";
  fs::create_directories(frames);
  // The bottom clip changes colour with every frame, so a wrong frame index shows; the top one is
  // flat and placed in the bottom-right quarter at half size.
  const std::string hue = (scratch.path() / "hue.mp4").string();
  const std::string blue = (scratch.path() / "blue.mp4").string();
  // -g 60 allows keyframes only 60 frames apart, so a 30-frame clip has a key frame only at its
  // start. The seek to frame 5 must then decode forward from frame 0.
  const std::string x264 = " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 60 ";
  // The hue filter turns the red by 11 degrees per frame number n, so frame 5 sits 55 degrees from
  // red. Paths are single-quoted for the shell.
  ASSERT_TRUE(ffmpeg("-f lavfi -i color=c=red:s=1920x1080:r=10:d=3,hue=h=n*11 " + x264 + "'" + hue + "'"));
  ASSERT_TRUE(ffmpeg("-f lavfi -i color=c=0x2040e0:s=1920x1080:r=10:d=3 " + x264 + "'" + blue + "'"));
  // ffmpeg's composite at the headless surface's 1280 x 720.
  const fs::path reference = scratch.path() / "reference.rgba";
  // Bottom clip scaled to 1280 x 720, top clip to 640 x 360 and overlaid at (640, 360), the
  // bottom-right quarter. The 30 frames are written back to back as raw RGBA.
  ASSERT_TRUE(ffmpeg("-i '" + hue + "' -i '" + blue +
                     "' -filter_complex '[0:v]scale=1280:720[bg];[1:v]scale=640:360[fg];[bg][fg]overlay=640:360' "
                     "-sws_flags bilinear -pix_fmt rgba -f rawvideo '" + reference.string() + "'"));
  const std::vector<std::uint8_t> all_reference = read_all(reference);
  constexpr std::size_t kFrameBytes = 1280U * 720U * 4U;
  // 3 s at 10 fps gives 30 reference frames, each 3,686,400 bytes.
  ASSERT_EQ(all_reference.size(), 30 * kFrameBytes);
  auto reference_frame = [&](std::int64_t n) {
    // Frame n starts n * 3,686,400 bytes into the file. A negative or out-of-range n would slice
    // outside the buffer.
    const auto begin = all_reference.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(n) * kFrameBytes);
    return std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(kFrameBytes));
  };
  // Some points lie only under the bottom clip, such as (200, 200) and (600, 650). Others, such as
  // (700, 400), (1200, 680) and the centre (960, 540), fall inside the top clip's quarter.
  const std::vector<Point> points = {{200, 200}, {600, 650}, {1200, 100}, {700, 400}, {1200, 680}, {960, 540}};

  // --frames makes the program write its drawn frames into `frames`. latest_frame reads the newest
  // one back.
  HeadlessSession host(VELTO_HEADLESS_PATH, {"--backend=real", "--frames", frames.string(), "--linger", "0"});
  // Whole-answer equality also checks that the first request was given id 1.
  ASSERT_EQ(host.request("wait_for_backend_ready"), (json{{"id", 1}, {"ok", nullptr}}));
  // The preview rect matches the reference's 1280 x 720, so pixel offsets line up.
  ASSERT_EQ(host.request("set_preview_rect", {{"x", 0}, {"y", 0}, {"width", 1280}, {"height", 720}})["ok"], nullptr);
  const json project = {{"id", "p"}, {"name", "P"}, {"fps", 10}, {"width", 1920}, {"height", 1080}, {"bitdepth", 8},
                        {"samplerate", 48000}, {"createdAt", "t0"}, {"updatedAt", "t1"}};
  ASSERT_EQ(host.request("update_project", {{"project", project}})["ok"], nullptr);
  const json assets = json::array({{{"id", "hue"}, {"name", "hue"}, {"type", "video"}, {"duration", 3}, {"path", hue}},
                                   {{"id", "blue"}, {"name", "blue"}, {"type", "video"}, {"duration", 3}, {"path", blue}}});
  ASSERT_EQ(host.request("update_media_pool", {{"mediaPool", {{"assets", assets}}}})["ok"], nullptr);
  const json identity = {{"x", 0}, {"y", 0}, {"scaleX", 1}, {"scaleY", 1}, {"rotation", 0}, {"opacity", 1}};
  // Half-size transform for the top clip, which the reference places in the bottom-right quarter.
  const json quarter = {{"x", 480}, {"y", 270}, {"scaleX", 0.5}, {"scaleY", 0.5}, {"rotation", 0}, {"opacity", 1}};
  const json timeline = {
      {"id", "t"}, {"name", "T"}, {"audioTrack", json::array()},
      {"videoTrack", json::array({{{"id", "v1"}, {"name", "V1"}, {"clips", json::array({clip("bottom", "hue", identity)})}},
                                  {{"id", "v2"}, {"name", "V2"}, {"clips", json::array({clip("top", "blue", quarter)})}}})},
      {"fps", 10}, {"width", 1920}, {"height", 1080}};
  ASSERT_EQ(host.request("update_timelines", {{"timelines", json::array({timeline})}})["ok"], nullptr);

  // Builds a predicate for a frame-ready event at one frame and playing state.
  auto frame_ready = [](std::int64_t frame, bool playing) {
    return [frame, playing](const json& e) {
      return e["event"] == "frame-ready" && e["payload"]["playback"]["currentFrame"] == frame &&
             e["payload"]["playback"]["isPlaying"] == playing;
    };
  };
  ASSERT_EQ(host.request("seek_to", {{"frame", 5}})["ok"], nullptr);
  auto seeked = host.wait_event(frame_ready(5, false));
  ASSERT_TRUE(seeked);
  // At frame 5 both clips are active, since each spans frames 0 to 30.
  EXPECT_EQ((*seeked)["payload"]["activeClips"].size(), 2U);
  EXPECT_TRUE(same_colours(png_pixels(latest_frame(frames), scratch.path()), reference_frame(5), 1280, points));

  // About a second of playback; on a slow machine (sanitizers) at least until frame 8 was drawn.
  const auto play_start = std::chrono::steady_clock::now();
  ASSERT_EQ(host.request("start_playback")["ok"], nullptr);
  // This guarantees at least three frames of playback before stopping, however slow the machine.
  ASSERT_TRUE(host.wait_event(frame_ready(8, true)));
  // If reaching frame 8 already took longer than a second, this returns at once.
  std::this_thread::sleep_until(play_start + std::chrono::seconds(1));
  ASSERT_EQ(host.request("stop_playback")["ok"], nullptr);
  // Excluding frame 5 keeps the earlier paused seek event from matching here.
  auto stopped = host.wait_event([](const json& e) {
    return e["event"] == "frame-ready" && e["payload"]["playback"]["isPlaying"] == false &&
           e["payload"]["playback"]["currentFrame"] != 5;
  });
  ASSERT_TRUE(stopped);
  const std::int64_t last = (*stopped)["payload"]["playback"]["currentFrame"].get<std::int64_t>();
  EXPECT_GE(last, 8);
  // From frame 5, a second at 10 fps ends near frame 15. The bounds accept slow machines while
  // still requiring that playback did not run to the clip's end.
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
    // Sequences never decrease across frame-ready events.
    EXPECT_GE(payload["sequence"].get<std::uint64_t>(), sequence);
    sequence = payload["sequence"].get<std::uint64_t>();
    if (payload["playback"]["isPlaying"] == true) {
      // Within one sequence, playing frames must advance by exactly one. The first playing frame
      // of a new sequence starts a new run unchecked; this includes the first, when
      // playing_sequence is 0 and previous is -1.
      if (playing_sequence == sequence) {
        EXPECT_EQ(payload["playback"]["currentFrame"].get<std::int64_t>(), previous + 1);
      }
      playing_sequence = sequence;
      previous = payload["playback"]["currentFrame"].get<std::int64_t>();
      EXPECT_TRUE(payload["activeClips"].contains("bottom"));
      EXPECT_TRUE(payload["activeClips"].contains("top"));
    }
  }
  // The last playing frame reached at least frame 7, so playback produced frames beyond the seek.
  EXPECT_GE(previous, 7);
  EXPECT_EQ(host.finish(), 0);
}


// A clip with a node graph is drawn through the graph (its compile outcome reaches the host as an
// event); without the graph the same frame shows the decoded picture again.
TEST(HeadlessEngine, NodeGraphClipsDrawThroughTheirGraph) {
  ASSERT_TRUE(use_software_vulkan());
  PausedGraphClip session;
  ASSERT_NO_FATAL_FAILURE(session.show());
  HeadlessSession& host = session.host;
  // The first node-graph-compiled event received during show().
  const auto compiled = std::find_if(host.events().begin(), host.events().end(),
                                     [](const json& e) { return e["event"] == "node-graph-compiled"; });
  ASSERT_NE(compiled, host.events().end());
  // The graph "fx" compiled with an empty error list.
  EXPECT_EQ((*compiled)["payload"], (json{{"graphId", "fx"}, {"errors", json::array()}}));
  // Every pixel has green 255 and red and blue 0. Alpha stays 0 but is not compared.
  std::vector<std::uint8_t> green(1280U * 720U * 4U, 0);
  for (std::size_t i = 0; i < green.size(); i += 4) green[i + 1] = 255;
  // Points inside the 160 x 120 area the clip covers here.
  const std::vector<Point> inside = {{80, 60}, {10, 10}, {150, 110}};
  EXPECT_TRUE(same_colours(png_pixels(latest_frame(session.frames), session.scratch.path()), green, 1280, inside));

  // The graph taken off the clip: the same frame shows the decoded picture (ffmpeg's oracle).
  session.clip.erase("nodeGraphId");
  // Sequence of the frame drawn with the graph. frame_after waits for a later one, so the old
  // frame cannot satisfy the check.
  const std::uint64_t before = (*session.drawn)["payload"]["sequence"].get<std::uint64_t>();
  ASSERT_EQ(host.request("update_timelines", {{"timelines", timelines_with(session.clip)}})["ok"], nullptr);
  ASSERT_TRUE(host.wait_event(frame_after(before)));
  const std::vector<std::uint8_t> oracle = read_all(std::string(VELTO_MEDIA_FIXTURES) + "/h264_bframes.mp4.rgba");
  // The oracle holds consecutive 160 x 120 RGBA frames. Frame index 10 needs at least 11 of them.
  ASSERT_GE(oracle.size(), 11U * 160U * 120U * 4U);
  std::vector<std::uint8_t> expected(1280U * 720U * 4U, 0);
  // Copies the oracle's frame 10 into the top-left of a black 1280-wide image. Row y starts at (10
  // * 120 + y) * 640 bytes, e.g. 768,000 for y = 0.
  for (std::size_t y = 0; y < 120; ++y) {
    std::copy_n(oracle.begin() + static_cast<std::ptrdiff_t>((10U * 120U + y) * 160U * 4U), 160U * 4U,
                expected.begin() + static_cast<std::ptrdiff_t>(y * 1280U * 4U));
  }
  // (300, 300) lies outside the clip area and must stay black.
  EXPECT_TRUE(same_colours(png_pixels(latest_frame(session.frames), session.scratch.path()), expected, 1280,
                           {{80, 60}, {20, 30}, {140, 100}, {40, 100}, {300, 300}}));
  EXPECT_EQ(host.finish(), 0);
}

// Through the program's own handlers: the frame after each command carries the sequence it
// raised (pushes that empty caches raise it by two), and the budget neither restarts nor emits.
TEST(HeadlessEngine, CommandsRaiseTheSequenceOfTheNextFrame) {
  ASSERT_TRUE(use_software_vulkan());
  HeadlessSession host(VELTO_HEADLESS_PATH, {"--backend=real", "--linger", "0"});
  ASSERT_EQ(host.request("wait_for_backend_ready"), (json{{"id", 1}, {"ok", nullptr}}));
  const json project = {{"id", "p"}, {"name", "P"}, {"fps", 10}, {"width", 1920}, {"height", 1080}, {"bitdepth", 8},
                        {"samplerate", 48000}, {"createdAt", "t0"}, {"updatedAt", "t1"}};
  auto next_frame = [&] {
    auto event = host.wait_event([](const json& e) { return e["event"] == "frame-ready"; });
    return event ? (*event)["payload"]["sequence"].get<std::uint64_t>() : 0;
  };
  ASSERT_EQ(host.request("update_project", {{"project", project}})["ok"], nullptr);
  // Sequence carried by the frame after the first push. Later expectations are offsets from it.
  const std::uint64_t s = next_frame();
  ASSERT_GE(s, 1U);
  ASSERT_EQ(host.request("update_project", {{"project", project}})["ok"], nullptr);
  // A repeated identical project push still raises the sequence by one.
  EXPECT_EQ(next_frame(), s + 1);
  ASSERT_EQ(host.request("update_timelines", {{"timelines", json::array()}})["ok"], nullptr);
  // The empty timelines push raises it by two, so the next frame carries s + 3.
  EXPECT_EQ(next_frame(), s + 3);
  ASSERT_EQ(host.request("update_frame_cache_budget", {{"mb", 64}})["ok"], nullptr);
  // A negative frame is accepted and drawn as frame 0.
  ASSERT_EQ(host.request("seek_to", {{"frame", -5}})["ok"], nullptr);
  auto seeked = host.wait_event([](const json& e) { return e["event"] == "frame-ready"; });
  ASSERT_TRUE(seeked);
  EXPECT_EQ((*seeked)["payload"]["sequence"], s + 4);  // the budget emitted nothing in between
  EXPECT_EQ((*seeked)["payload"]["playback"]["currentFrame"], 0);
  // The budget takes only a whole number. A fractional mb is rejected with this exact message and
  // no "ok".
  EXPECT_EQ(host.request("update_frame_cache_budget", {{"mb", 1.5}})["err"],
            "invalid args `mb` for command `update_frame_cache_budget`: invalid type: floating point `1.5`, expected u32");
  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace velto::testing
