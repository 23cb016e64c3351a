// The video decoder through velto-headless on the real backend: realtime VP9 and AV1 play on the
// timeline without a decode error, and quitting while a long decode runs (a far seek on the timeline, a
// media-page seek or playback, a thumbnail) stops that decode at once and quietly. What the
// decoders did is read from standard error, where VELTO_TRACE_DECODES=1 writes a line for each
// seek and for each decode given up at shutdown.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frame_files.h"
#include "headless_host.h"
#include "software_vulkan.h"

namespace velto::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using audio::testing::HeadlessHost;
using nlohmann::json;

std::string media(const std::string& name) { return std::string(VELTO_MEDIA_FIXTURES) + "/" + name; }

// A 160 x 120 timeline at 25 fps with one video clip of asset "v", `frames` long.
json one_clip_timeline(int frames) {
  const json clip = {{"type", "video"}, {"id", "c"}, {"assetId", "v"}, {"name", "c"}, {"inPoint", 0},
                     {"outPoint", frames}, {"groupId", 0}, {"startFrame", 0}, {"speed", 1},
                     {"transform", {{"x", 0}, {"y", 0}, {"scaleX", 1}, {"scaleY", 1}, {"rotation", 0}, {"opacity", 1}}}};
  return json::array({{{"id", "t"}, {"name", "T"}, {"audioTrack", json::array()},
                       {"videoTrack", json::array({{{"id", "v1"}, {"name", "V1"}, {"clips", json::array({clip})}}})},
                       {"fps", 25}, {"width", 160}, {"height", 120}}});
}

json media_pool_of(const std::string& path, double seconds) {
  return {{"mediaPool", {{"assets", json::array({{{"id", "v"}, {"name", "v"}, {"type", "video"},
                                                   {"duration", seconds}, {"path", path}}})}}}};
}

class HeadlessDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(use_software_vulkan());
    ::setenv("VELTO_TRACE_DECODES", "1", 1);
  }

  // velto-headless with its standard error going to the log (this process's own is restored).
  std::unique_ptr<HeadlessHost> start() {
    const int file = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    auto host = std::make_unique<HeadlessHost>(VELTO_HEADLESS_PATH, std::vector<std::string>{"--backend=real", "--linger", "0"});
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
    return host;
  }

  std::string log_text() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Waits (a minute at most) until the log holds `line`.
  bool wait_for_line(const std::string& line) const {
    const auto give_up = std::chrono::steady_clock::now() + 1min;
    while (log_text().find(line + "\n") == std::string::npos) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  ScratchDir scratch_;
  fs::path log_ = scratch_.path() / "stderr.log";
};

// Realtime VP9 (with Opus, Vorbis or no sound) and AV1, whose decoder on several threads holds
// finished frames and refuses packets until they are read.
TEST_F(HeadlessDecode, FrameThreadedFilesPlayOnTheTimelineWithoutADecodeError) {
  for (const char* name : {"vp9_realtime_opus.webm", "vp9_realtime_vorbis.webm", "vp9.webm", "av1.webm"}) {
    SCOPED_TRACE(name);
    auto host = start();
    ASSERT_EQ(host->request("wait_for_backend_ready")["ok"], nullptr);
    ASSERT_EQ(host->request("update_media_pool", media_pool_of(media(name), 2.0))["ok"], nullptr);
    ASSERT_EQ(host->request("update_timelines", {{"timelines", one_clip_timeline(50)}})["ok"], nullptr);
    ASSERT_EQ(host->request("start_playback")["ok"], nullptr);
    // Playback stops by itself at the last frame.
    auto ended = [&] {
      for (const json& e : host->events()) {
        if (e["event"] == "frame-ready" && e["payload"]["playback"]["currentFrame"] == 49 &&
            e["payload"]["playback"]["isPlaying"] == false) {
          return true;
        }
      }
      return false;
    };
    const auto give_up = std::chrono::steady_clock::now() + 1min;
    while (!ended() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(ended());
    EXPECT_EQ(host->finish(), 0);
    const std::string log = log_text();
    EXPECT_EQ(log.find("engine: video decode error"), std::string::npos) << log;
    // Played through: the decoder sought once, at the start, and decoded on from there.
    std::size_t seeks = 0;
    for (std::size_t at = log.find("video decode: seeking"); at != std::string::npos; at = log.find("video decode: seeking", at + 1)) ++seeks;
    EXPECT_EQ(seeks, 1U) << log;
  }
}

// Five minutes with one key frame: frame 7000 (280 s) is decoded from the start of the file. Each
// case sends what leads to that decode, quits once it has begun, and finds it given up.
TEST_F(HeadlessDecode, QuittingStopsALongDecodeAtOnce) {
  const std::string path = media("long_one_key.mp4");
  struct Request {
    std::string cmd;
    json args;
  };
  struct Case {
    const char* what;
    std::vector<Request> before;  // each answered before the long one is sent
    Request decode;
  };
  const std::vector<Case> cases = {
      {"a far seek on the timeline",
       {{"update_media_pool", media_pool_of(path, 300.0)}, {"update_timelines", {{"timelines", one_clip_timeline(7500)}}}},
       {"seek_to", {{"frame", 7000}}}},
      {"a media-page seek", {}, {"preview_seek", {{"path", path}, {"seconds", 280.0}}}},
      {"a media-page playback", {}, {"preview_play", {{"path", path}, {"startSeconds", 280.0}, {"endSeconds", 290.0}}}},
      {"a thumbnail", {}, {"generate_thumbnail", {{"path", path}, {"atSeconds", 280.0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto host = start();
    ASSERT_EQ(host->request("wait_for_backend_ready")["ok"], nullptr);
    for (const Request& r : c.before) ASSERT_EQ(host->request(r.cmd, r.args)["ok"], nullptr) << r.cmd;
    ASSERT_GE(host->send(c.decode.cmd, c.decode.args), 0);
    ASSERT_TRUE(wait_for_line("video decode: seeking to 280.000s for frame 7000")) << log_text();
    EXPECT_EQ(host->finish(), 0);
    const std::string log = log_text();
    EXPECT_NE(log.find("video decode: stopped at shutdown before frame 7000\n"), std::string::npos) << log;
    // Quietly: no error line from the engine or the media-page playback.
    EXPECT_EQ(log.find("decode error"), std::string::npos) << log;
    EXPECT_EQ(log.find("preview playback:"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace velto::testing
