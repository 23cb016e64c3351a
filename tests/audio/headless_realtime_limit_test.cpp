// velto-headless with the realtime limit that the desktop's realtime service leaves a process
// (RLIMIT_RTTIME 200 ms, soft and hard, set on the child with prlimit) plays, on the output device
// of a private sound server, the sound of a clip whose opening takes much CPU: a 4K picture of a
// high bitrate, which the stream probe decodes. The program opens and plays that sound and lives
// on. A thread that opened such a file under realtime scheduling would run past the limit without
// blocking, and the kernel would kill the whole program (as root, as here, a thread becomes
// realtime by itself; a desktop user's is made so by the service).

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "headless_host.h"
#include "monitor_capture.h"
#include "private_sound_server.h"
#include "software_vulkan.h"

namespace velto::audio {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::HeadlessHost;
using testing::MonitorCapture;
using testing::PrivateSoundServer;

constexpr double kFps = 30.0;
// The service's default RTTimeUSecMax.
constexpr const char* kServiceLimit = "--rttime=200000:200000";

json heavy_clip_project() {
  const json pool = {{"assets", json::array({{{"id", "a"}, {"name", "heavy"}, {"type", "video"}, {"duration", 3},
                                              {"path", std::string(VELTO_AUDIO_FIXTURES) + "/heavy_4k.mp4"}}})}};
  const json clip = {{"type", "audio"}, {"id", "s"}, {"assetId", "a"}, {"name", "s"}, {"inPoint", 0},
                     {"outPoint", 90},  {"groupId", 0}, {"startFrame", 0}};
  const json timelines = json::array(
      {{{"id", "t"},
        {"name", "T"},
        {"audioTrack", json::array({{{"id", "A1"}, {"name", "A1"}, {"clips", json::array({clip})}}})},
        {"videoTrack", json::array()},
        {"fps", kFps},
        {"width", 160},
        {"height", 120}}});
  return {{"pool", pool}, {"timelines", timelines}};
}

// Whether the child has ended (it is not reaped here).
bool ended(pid_t child) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
}

// The last frame drawn while playing, so far.
std::int64_t last_frame_played(HeadlessHost& host) {
  std::int64_t last = -1;
  for (const json& e : host.events()) {
    if (e["event"] != "frame-ready" || !e["payload"]["playback"]["isPlaying"].get<bool>()) continue;
    last = std::max(last, e["payload"]["playback"]["currentFrame"].get<std::int64_t>());
  }
  return last;
}

TEST(HeadlessRealtimeLimit, AClipWhoseOpeningTakesMuchCpuPlaysAndTheProgramLives) {
  ASSERT_TRUE(velto::testing::use_software_vulkan());
  auto server = PrivateSoundServer::start();
  ASSERT_TRUE(server) << server.error();
  (*server)->use_in_this_process();
  // How much of the tone the sink played: blocks whose level is the tone's.
  std::atomic<std::uint64_t> tone_frames{0};
  auto capture = MonitorCapture::open([&](std::chrono::steady_clock::time_point, std::span<const float> interleaved) {
    double sum = 0.0;
    for (const float v : interleaved) sum += static_cast<double>(v) * static_cast<double>(v);
    const double rms = interleaved.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(interleaved.size()));
    if (rms > 0.02) tone_frames.fetch_add(interleaved.size() / MonitorCapture::kChannels);
  });
  ASSERT_TRUE(capture) << capture.error();
  ASSERT_TRUE(testing::wait_for_running_sink(**capture, nullptr, 30s));

  HeadlessHost host("/usr/bin/prlimit", {kServiceLimit, "--", VELTO_HEADLESS_PATH, "--backend=real",
                                         "--audio=device", "--linger", "0"});
  ASSERT_EQ(host.request("wait_for_backend_ready"), (json{{"id", 1}, {"ok", nullptr}}));
  const json project = heavy_clip_project();
  ASSERT_EQ(host.request("update_media_pool", {{"mediaPool", project["pool"]}})["ok"], nullptr);
  ASSERT_EQ(host.request("update_timelines", {{"timelines", project["timelines"]}})["ok"], nullptr);
  // From 1 s: the pump opens the file there.
  ASSERT_EQ(host.request("seek_to", {{"frame", 30}})["ok"], nullptr);
  ASSERT_EQ(host.request("start_playback")["ok"], nullptr);
  // Played on to 2.5 s, the sound heard on the way, and the program still answers.
  const auto give_up = std::chrono::steady_clock::now() + 1min;
  while (last_frame_played(host) < 75 && !ended(host.pid()) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GE(last_frame_played(host), 75);
  EXPECT_EQ(host.request("stop_playback")["ok"], nullptr);
  EXPECT_EQ(host.finish(), 0) << "the program did not end by itself (killed by the kernel's realtime limit?)";
  (*capture)->close();
  // A quarter of a second at least of the 1.5 s played.
  EXPECT_GE(tone_frames.load(), MonitorCapture::kRate / 4) << "the clip's sound was not heard";
}

}  // namespace
}  // namespace velto::audio
