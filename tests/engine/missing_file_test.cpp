// A clip whose file goes missing and comes back: while it is missing the clip is left out (black)
// and the file is reported once, however many frames meet it; once the file is back, the next
// seek shows its picture, and so does playback (from there, or going on over the clip when the
// file comes back meanwhile), with the frame caches off and on (the cache warmer must not keep
// frames composited without the clip).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "presented_log.h"
#include "rework/engine/engine_commands.h"

namespace velto::engine {
namespace {

using nlohmann::json;
using namespace testing;  // the engine fixture and its readers
namespace fs = std::filesystem;

// A copy of a media fixture in a folder of its own, removed with it.
class MovableFile {
 public:
  MovableFile(const std::string& fixture, const std::string& tag)
      : folder_(fs::temp_directory_path() / ("velto-missing-file-" + std::to_string(::getpid()) + "-" + tag)) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::copy_file(fixture_path(fixture), path());
  }
  ~MovableFile() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  MovableFile(const MovableFile&) = delete;
  MovableFile& operator=(const MovableFile&) = delete;

  std::string path() const { return (folder_ / "clip.mp4").string(); }
  void move_away() const { fs::rename(path(), folder_ / "elsewhere.mp4"); }
  void move_back() const { fs::rename(folder_ / "elsewhere.mp4", path()); }

 private:
  fs::path folder_;
};

json video_clip(const std::string& id, const std::string& asset, std::int64_t start, std::int64_t length) {
  return {{"type", "video"}, {"id", id},          {"assetId", asset}, {"name", id},      {"inPoint", 0},
          {"outPoint", length}, {"groupId", 0}, {"startFrame", start}, {"speed", 1}};
}

// Clip "c" of the movable file over frames 0 to 49, then clip "d" of a file that stays over 50 to
// 74, on one track of a 25 fps timeline.
std::vector<model::Timeline> timeline() {
  return timelines_from(json::array(
      {{{"id", "t"},
        {"name", "T"},
        {"audioTrack", json::array()},
        {"videoTrack", json::array({{{"id", "v1"},
                                     {"name", "V1"},
                                     {"clips", json::array({video_clip("c", "moved", 0, 50), video_clip("d", "kept", 50, 25)})}}})},
        {"fps", 25},
        {"width", 160},
        {"height", 120}}}));
}

model::MediaPool pool(const std::string& moved_path) {
  return pool_from({{"assets", json::array({{{"id", "moved"}, {"name", "m"}, {"type", "video"}, {"duration", 3},
                                             {"path", moved_path}},
                                            {{"id", "kept"}, {"name", "k"}, {"type", "video"}, {"duration", 3},
                                             {"path", fixture_path("h264_bframes.mp4")}}})}});
}

// Seeks and waits (a minute at most) for the frame-ready of that frame from this seek on.
bool seek_and_wait(EngineFixture& f, std::int64_t frame) {
  seek_to(f.engine, frame);
  const std::uint64_t sequence = f.engine.sequence();
  const auto seen = [&](const std::vector<json>& all) {
    return std::any_of(all.begin(), all.end(), [&](const json& payload) {
      return payload["sequence"].get<std::uint64_t>() >= sequence &&
             payload["playback"]["currentFrame"].get<std::int64_t>() == frame;
    });
  };
  return seen(f.events.wait_until(seen));
}

// Waits (a minute at most) until the cache warmer composited `frame`.
bool wait_composited(EngineFixture& f, std::int64_t frame) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  const auto composited = [&] {
    const auto composites = f.gpu->log().composites;
    return std::any_of(composites.begin(), composites.end(),
                       [&](const auto& composite) { return composite.first == frame; });
  };
  while (!composited() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return composited();
}

std::size_t count(const std::string& text, const std::string& line) {
  std::size_t n = 0;
  for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

struct Row {
  const char* name;
  std::uint32_t budget;  // MiB: the frame caches off, or the page's default
  bool loop;             // looping over a region of the whole timeline: the warmer searches it
};
const Row kRows[] = {
    {"caches-off", 0, false},
    {"caches-on", 1024, false},
    {"caches-on-looping", 1024, true},
};

// The engine of a row with the timeline pushed while the clip's file is away; the payloads that
// list clip "c" go to `presented`.
void start_without_the_file(EngineFixture& f, const Row& row, const MovableFile& file, PresentedLog& presented) {
  f.events.on_frame = [&f, &presented](const json& payload) { presented.add(payload, f.gpu->shown()); };
  f.gpu->set_cache_budget(row.budget);
  update_frame_cache_budget(f.engine, row.budget);
  if (row.loop) {
    set_loop_region(f.engine, model::LoopRegion{0, 75});
    set_loop_enabled(f.engine, true);
  }
  file.move_away();
  update_media_pool(f.engine, pool(file.path()));
  update_timelines(f.engine, timeline());
}

std::string report_of(const MovableFile& file) { return "engine: cannot open video decoder for " + file.path() + ": "; }

TEST(MissingFile, AClipShowsItsPictureAgainOnceItsFileIsBack) {
  for (const Row& row : kRows) {
    const bool caches = row.budget > 0;
    SCOPED_TRACE(row.name);
    const MovableFile file("h264_bframes.mp4", row.name);
    PresentedLog presented;  // outlives the engine, which reports to it
    EngineFixture f;
    ::testing::internal::CaptureStderr();
    start_without_the_file(f, row, file, presented);
    ASSERT_TRUE(seek_and_wait(f, 10));
    // With the caches on, the warmer has gone past the missing clip's frames once it reaches the
    // next clip's.
    if (caches) {
      EXPECT_TRUE(wait_composited(f, 50));
    }
    ASSERT_TRUE(seek_and_wait(f, 20));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(err, report_of(file)), 1U) << err;
    for (const Presented& p : presented.all()) {
      EXPECT_TRUE(p.pixels.empty()) << "frame " << p.frame << " showed the missing file";
    }
    ASSERT_FALSE(presented.all().empty());

    // Back: the next seek shows the clip, from any frame of it, and so does playback.
    file.move_back();
    const std::size_t before = presented.all().size();
    const std::size_t presented_before = f.gpu->log().presented.size();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(seek_and_wait(f, 30));
    ASSERT_FALSE(presented.all().back().pixels.empty()) << "frame " << presented.all().back().frame << " stayed black";
    if (caches) {
      EXPECT_TRUE(wait_composited(f, 34));
    }
    start_playback(f.engine);
    f.events.wait_until([&](const std::vector<json>& all) {
      return !all.empty() && all.back()["playback"]["currentFrame"].get<std::int64_t>() >= 36;
    });
    stop_playback(f.engine);
    f.drawn();
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(err, "engine: "), 0U) << err;

    const std::vector<Presented> all = presented.all();
    std::size_t played = 0;
    for (std::size_t i = before; i < all.size(); ++i) {
      played += all[i].playing ? 1 : 0;
      EXPECT_FALSE(all[i].pixels.empty()) << "frame " << all[i].frame << (all[i].playing ? " playing" : "")
                                          << " stayed black";
    }
    EXPECT_GE(played, 3U);
    // With the caches on, playback presented frames the warmer composited with the clip.
    if (caches) {
      EXPECT_GT(f.gpu->log().presented.size(), presented_before);
    }
  }
}

// The file comes back while the timeline plays over the clip: the clip shows from the next frame
// on, without a seek, and the file was reported once for all the frames it was away.
TEST(MissingFile, PlaybackShowsTheClipOnceItsFileIsBack) {
  constexpr std::int64_t kBackAt = 15;  // the file comes back once this frame has been shown
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const MovableFile file("h264_bframes.mp4", row.name);
    PresentedLog presented;
    EngineFixture f;
    ::testing::internal::CaptureStderr();
    start_without_the_file(f, row, file, presented);
    ASSERT_TRUE(seek_and_wait(f, 5));
    if (row.budget > 0) {
      EXPECT_TRUE(wait_composited(f, 50));  // past the missing clip's frames
    }
    // The sink's callback is the engine's: it moves the file back as the frame is reported.
    presented.on_shown(kBackAt, [&file] { file.move_back(); });
    start_playback(f.engine);
    f.events.wait_until([&](const std::vector<json>& all) {
      return !all.empty() && all.back()["playback"]["currentFrame"].get<std::int64_t>() >= 45;
    });
    stop_playback(f.engine);
    f.drawn();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(err, report_of(file)), 1U) << err;

    std::size_t shown = 0;
    for (const Presented& p : presented.all()) {
      if (!p.playing) continue;
      if (p.frame <= kBackAt) {
        EXPECT_TRUE(p.pixels.empty()) << "frame " << p.frame << " showed the missing file";
      } else if (p.frame > kBackAt + 1) {
        // (The frame right after may have been prepared before the file came back.)
        EXPECT_FALSE(p.pixels.empty()) << "frame " << p.frame << " stayed black";
        ++shown;
      }
    }
    EXPECT_GE(shown, 20U);
  }
}

}  // namespace
}  // namespace velto::engine
