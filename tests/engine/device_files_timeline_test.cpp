// Files as devices write them (late starts, transport streams, one key frame, open GOPs, dropped
// frames, 24000/1001 fps, a container that outlasts its pictures), each placed on a timeline as a
// clip from its start: whatever way the engine reaches a frame (a jump, a step forward or back,
// playback with the frame caches off or at the page's default budget), the picture it presents is
// the one a player shows then, with ffmpeg's decode of the file as the reference. The recording
// compositor keeps the pixels of each clip's visual and of each composite, so the picture
// presented with each frame-ready is read back exactly.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "device_reference.h"
#include "engine_fixture.h"
#include "presented_log.h"
#include "rework/engine/engine_commands.h"
#include "rework/video/video_decoder.h"

namespace velto::engine {
namespace {

using nlohmann::json;
using namespace testing;  // the engine fixture and its readers
using media::testing::DeviceFile;
using media::testing::Reference;

struct Row {
  const char* name;
  std::vector<std::int64_t> seeks;  // beside the first frames, the key frames at 25 and 50 and the last frames
  std::int64_t step_from;           // steps forward from here 5 frames, then back
  std::int64_t play_from;           // playback of 6 frames from here
};

// Key frames: every 25 pictures in the H.264 files, every 12 in MPEG-2, at 30 and 60 in the HEVC
// one, at 0 only in the one-key transport stream. The phone clip dropped pictures 30-39 and 60-79.
const Row kRows[] = {
    {"ts_h264_aac.ts", {}, 22, 20},
    {"ts_mpeg2_mp2.ts", {11, 12, 13, 36}, 10, 9},
    {"shifted.mkv", {}, 22, 20},
    {"shifted.ts", {}, 22, 20},
    {"ts_one_key.ts", {70, 90}, 60, 80},
    {"hevc_open_gop.ts", {29, 30, 31, 59, 60}, 27, 50},
    {"gaps.mp4", {30, 35, 39, 40, 62, 70, 79, 80}, 27, 55},
    {"ntsc24.mp4", {}, 22, 20},
    {"opus_tail.webm", {}, 22, 40},
    {"late_sound.mp4", {}, 22, 20},
};

double rate_of(const std::string& name) {
  for (const DeviceFile& file : media::testing::kDeviceFiles) {
    if (name == file.name) return file.timeline_rate;
  }
  return 25;
}

json timeline_of(double fps, std::int64_t length) {
  const json clip = {{"type", "video"}, {"id", "c"},          {"assetId", "v"}, {"name", "c"},
                     {"inPoint", 0},    {"outPoint", length}, {"groupId", 0},   {"startFrame", 0},
                     {"speed", 1}};
  return json::array({{{"id", "t"},
                       {"name", "T"},
                       {"audioTrack", json::array()},
                       {"videoTrack", json::array({{{"id", "v1"}, {"name", "V1"}, {"clips", json::array({clip})}}})},
                       {"fps", fps},
                       {"width", 160},
                       {"height", 120}}});
}

// The timeline frames of a file: up to 0.15 s past its last picture, but before the stream's end.
std::int64_t timeline_frames(const Reference& reference, double rate) {
  Result<media::VideoDecoder> probe = media::VideoDecoder::open(fixture_path(reference.name));
  if (!probe) return 0;
  std::int64_t frames = 0;
  while (static_cast<double>(frames) / rate < reference.times.back() + 0.15 &&
         static_cast<double>(frames) / rate < probe->end()) {
    ++frames;
  }
  return frames;
}

// Seeks and waits (a minute at most) for the frame-ready of that frame from this seek on.
bool seek_and_wait(EngineFixture& f, std::int64_t frame) {
  seek_to(f.engine, frame);
  const std::uint64_t sequence = f.engine.sequence();
  const auto frames = f.events.wait_until([&](const std::vector<json>& all) {
    return std::any_of(all.begin(), all.end(), [&](const json& payload) {
      return payload["sequence"].get<std::uint64_t>() >= sequence &&
             payload["playback"]["currentFrame"].get<std::int64_t>() == frame;
    });
  });
  return std::any_of(frames.begin(), frames.end(), [&](const json& payload) {
    return payload["sequence"].get<std::uint64_t>() >= sequence &&
           payload["playback"]["currentFrame"].get<std::int64_t>() == frame;
  });
}

TEST(DeviceFilesOnTheTimeline, EachFramePresentedIsThePictureAPlayerShows) {
  for (const Row& row : kRows) {
    const double rate = rate_of(row.name);
    const Reference reference(row.name);
    ASSERT_FALSE(reference.times.empty()) << row.name;
    const std::int64_t frames = timeline_frames(reference, rate);
    ASSERT_GT(frames, row.play_from + 6) << row.name;
    std::vector<std::int64_t> seeks = {1, 24, 25, 26, 49, 50};
    seeks.insert(seeks.end(), row.seeks.begin(), row.seeks.end());
    seeks.insert(seeks.end(), {frames - 2, frames - 1});

    for (const std::uint32_t budget : {0U, 1024U}) {  // the caches off; the page's default
      SCOPED_TRACE(std::string(row.name) + (budget == 0 ? ", caches off" : ", caches on"));
      PresentedLog presented;  // outlives the engine, which reports to it
      EngineFixture f;
      f.events.on_frame = [&](const json& payload) { presented.add(payload, f.gpu->shown()); };
      f.gpu->set_cache_budget(budget);
      update_frame_cache_budget(f.engine, budget);
      update_media_pool(f.engine, pool_from({{"assets", json::array({{{"id", "v"},
                                                                      {"name", "v"},
                                                                      {"type", "video"},
                                                                      {"duration", static_cast<double>(frames) / rate},
                                                                      {"path", fixture_path(row.name)}}})}}));
      update_timelines(f.engine, timelines_from(timeline_of(rate, frames)));

      for (const std::int64_t n : seeks) EXPECT_TRUE(seek_and_wait(f, n)) << "seek to " << n;
      for (std::int64_t n = row.step_from; n <= row.step_from + 5; ++n) EXPECT_TRUE(seek_and_wait(f, n)) << n;
      for (std::int64_t n = row.step_from + 4; n >= row.step_from; --n) EXPECT_TRUE(seek_and_wait(f, n)) << n;

      // Playback from a pause: with the caches on, after the warmer composited frames ahead.
      ASSERT_TRUE(seek_and_wait(f, row.play_from));
      if (budget > 0) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        auto warmed = [&] {
          const auto composites = f.gpu->log().composites;
          return std::any_of(composites.begin(), composites.end(),
                             [&](const auto& composite) { return composite.first == row.play_from + 4; });
        };
        while (!warmed() && std::chrono::steady_clock::now() < give_up) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(warmed());
      }
      start_playback(f.engine);
      f.events.wait_until([&](const std::vector<json>& all) {
        return !all.empty() && all.back()["playback"]["currentFrame"].get<std::int64_t>() >= row.play_from + 6;
      });
      stop_playback(f.engine);
      // With the caches on, playback presented composites of the warmer.
      if (budget > 0) {
        EXPECT_FALSE(f.gpu->log().presented.empty());
      }

      // Every frame-ready, of a seek or of playback, shows the reference's picture for its frame.
      std::size_t played = 0;
      std::vector<std::string> wrong;
      for (const Presented& p : presented.all()) {
        played += p.playing ? 1 : 0;
        const std::size_t want = reference.shown_at_frame(p.frame, rate);
        if (p.pixels == reference.picture(want)) continue;
        std::ostringstream line;
        line << "frame " << p.frame << (p.playing ? " playing" : "") << ": picture " << reference.which(p.pixels)
             << " instead of " << want;
        wrong.push_back(line.str());
      }
      EXPECT_GE(played, 3U);
      std::ostringstream report;
      for (std::size_t i = 0; i < wrong.size() && i < 8; ++i) report << "\n  " << wrong[i];
      EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong:" << report.str();
    }
  }
}

}  // namespace
}  // namespace velto::engine
