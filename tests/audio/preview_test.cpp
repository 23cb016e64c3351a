// The media-page preview on the runtime with a recording screen and event sink: seeking, playing
// a range with its progress events, stopping, and the pumps' threads over many restarts.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures.h"
#include "rework/preview/preview_state.h"
#include "runtime/runtime.h"
#include "thread_count.h"

namespace velto::preview {
namespace {

using namespace std::chrono_literals;
using audio::testing::fixture;

constexpr std::uint32_t kWidth = 160;
constexpr std::uint32_t kHeight = 120;
constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight * 4;

// The RGBA oracle of clip.mp4: its 50 pictures back to back.
const std::vector<std::uint8_t>& oracle() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::ifstream in(fixture("clip.mp4.rgba"), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

// The index of the oracle picture equal to `pixels`, or -1.
int oracle_index(const std::vector<std::uint8_t>& pixels) {
  const auto& all = oracle();
  for (std::size_t i = 0; (i + 1) * kFrameBytes <= all.size(); ++i) {
    if (std::equal(pixels.begin(), pixels.end(), all.begin() + static_cast<std::ptrdiff_t>(i * kFrameBytes))) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

class RecordingScreen final : public PreviewScreen {
 public:
  void show_media_preview(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height) override {
    std::lock_guard lock(mutex_);
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    frames_.emplace_back(pixels.begin(), pixels.end());
  }
  std::vector<std::vector<std::uint8_t>> frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> frames_;
};

class RecordingEvents final : public EventSink {
 public:
  struct Event {
    std::string name;
    nlohmann::json payload;
  };
  void emit(std::string_view event, std::string payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), nlohmann::json::parse(payload)});
    changed_.notify_all();
  }
  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  // True once an event of that name arrived within `timeout`.
  bool wait_for(const std::string& name, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      return std::any_of(events_.begin(), events_.end(), [&](const Event& e) { return e.name == name; });
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

class Preview : public ::testing::Test {
 protected:
  // Runs an operation of the state in a task and waits for its result.
  template <class Op>
  Result<void> run(Op op) {
    std::promise<Result<void>> done;
    auto answer = done.get_future();
    (void)runtime_.spawn([&]() -> asio::awaitable<void> {
      Result<void> result = co_await op();
      done.set_value(std::move(result));
    });
    return answer.get();
  }
  Result<void> seek(const std::string& path, double seconds) {
    return run([&] { return preview_.preview_seek(path, seconds); });
  }
  Result<void> play(const std::string& path, double start, double end) {
    return run([&] { return preview_.preview_play(path, start, end); });
  }

  // The sink and the screen outlive the runtime, whose shutdown ends a playback still running.
  RecordingEvents events_;
  std::shared_ptr<RecordingScreen> screen_ = std::make_shared<RecordingScreen>();
  std::shared_ptr<audio::AudioMixer> mixer_ = audio::make_deviceless_mixer();
  Runtime runtime_;
  PreviewState preview_{runtime_, &events_, screen_, mixer_};
};

TEST_F(Preview, PlayShowsTheRangeAndReportsProgressEndingAtTheEndTime) {
  ASSERT_TRUE(play(fixture("clip.mp4"), 0.2, 0.9));
  ASSERT_TRUE(events_.wait_for("preview-ended", 10s));
  const auto events = events_.events();
  ASSERT_GE(events.size(), 3U);
  ASSERT_EQ(events.back().name, "preview-ended");
  EXPECT_TRUE(events.back().payload.is_null());
  const auto& last = events[events.size() - 2];
  EXPECT_EQ(last.name, "preview-progress");
  EXPECT_EQ(last.payload.get<double>(), 0.9);
  // The first report comes with the first tick; the others at least 100 ms of media time apart.
  EXPECT_GE(events[0].payload.get<double>(), 0.2);
  EXPECT_LT(events[0].payload.get<double>(), 0.3);
  for (std::size_t i = 1; i + 2 < events.size(); ++i) {
    EXPECT_EQ(events[i].name, "preview-progress");
    EXPECT_GE(events[i].payload.get<double>() - events[i - 1].payload.get<double>(), 0.1 - 1e-9) << i;
  }
  // Every frame shown is one of the file's pictures from the range, in order.
  const auto frames = screen_->frames();
  ASSERT_FALSE(frames.empty());
  int previous = 0;
  for (const auto& frame : frames) {
    const int index = oracle_index(frame);
    ASSERT_GE(index, 5);  // round(0.2 × 25)
    ASSERT_LE(index, 23);
    EXPECT_GE(index, previous);
    previous = index;
  }
  // The sound went to the mixer; stopping the finished playback ends it.
  EXPECT_EQ(mixer_->source_count(), 1U);
  preview_.preview_pause();
  preview_.preview_pause();  // nothing registered any more: nothing happens
}

TEST_F(Preview, EmptyRangeEndsAtOnceWithoutAFrame) {
  ASSERT_TRUE(play(fixture("clip.mp4"), 1.0, 1.0));
  ASSERT_TRUE(events_.wait_for("preview-ended", 5s));
  const auto events = events_.events();
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[0].name, "preview-progress");
  EXPECT_EQ(events[0].payload.get<double>(), 1.0);
  EXPECT_TRUE(screen_->frames().empty());
}

TEST_F(Preview, FilesWithoutPicturesRunTheClock) {
  for (const char* name : {"tone.wav", "subtitles.srt"}) {
    ASSERT_TRUE(play(fixture(name), 0.0, 0.35)) << name;
    ASSERT_TRUE(events_.wait_for("preview-ended", 5s)) << name;
    const auto events = events_.events();
    ASSERT_GE(events.size(), 3U) << name;
    EXPECT_EQ(events[events.size() - 2].payload.get<double>(), 0.35) << name;
    // Progress at 30 ticks a second, every 100 ms at most: 0, 0.1, 0.2, 0.3, then the end.
    EXPECT_LE(events.size(), 6U) << name;
    EXPECT_TRUE(screen_->frames().empty()) << name;
    preview_.preview_pause();
    events_.clear();
  }
}

TEST_F(Preview, SeekShowsTheFrameAndStopsAPlayback) {
  ASSERT_TRUE(play(fixture("clip.mp4"), 0.0, 2.0));
  ASSERT_TRUE(events_.wait_for("preview-progress", 5s));
  ASSERT_TRUE(seek(fixture("clip.mp4"), 1.0));
  EXPECT_EQ(oracle_index(screen_->frames().back()), 25);
  std::this_thread::sleep_for(300ms);
  // The stopped playback shows and reports nothing more.
  const std::size_t shown = screen_->frames().size();
  const auto events = events_.events();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(screen_->frames().size(), shown);
  EXPECT_EQ(events_.events().size(), events.size());
  for (const auto& e : events_.events()) EXPECT_NE(e.name, "preview-ended");

  struct Case {
    double seconds;
    int frame;
  };
  for (const Case& c : {Case{-3.0, 0}, Case{0.0, 0}, Case{0.5, 13}, Case{0.62, 16}, Case{1.96, 49},
                        Case{1.98, 49}, Case{1.99, 49}}) {
    ASSERT_TRUE(seek(fixture("clip.mp4"), c.seconds)) << c.seconds;
    EXPECT_EQ(oracle_index(screen_->frames().back()), c.frame) << c.seconds;
  }
}

TEST_F(Preview, FailuresReject) {
  struct Case {
    bool play;
    std::string path;
    double seconds;
    std::string error;
  };
  const std::vector<Case> cases = {
      {false, fixture("clip.mp4"), 4.0, "reached end of stream before frame 100"},
      {false, fixture("clip.mp4"), 2.0, "reached end of stream before frame 50"},
      {false, fixture("tone.wav"), 0.0, "no video stream in file"},
      {false, fixture("missing.mp4"), 0.0, "No such file or directory"},
      {true, fixture("missing.mp4"), 0.0, "No such file or directory"},
  };
  for (const Case& c : cases) {
    const Result<void> result = c.play ? play(c.path, c.seconds, c.seconds + 1) : seek(c.path, c.seconds);
    ASSERT_FALSE(result) << c.path;
    EXPECT_EQ(result.error(), c.error) << c.path;
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(events_.events().empty());
  EXPECT_TRUE(screen_->frames().empty());
}

TEST_F(Preview, ThreadsComeBackAfterManyPlaysAndStops) {
  // The runtime's threads exist from its construction on; the path's decoder (with whatever
  // threads it keeps) stays open from the first seek on.
  ASSERT_TRUE(seek(fixture("clip.mp4"), 0.0));
  const int baseline = audio::testing::thread_count();
  for (int cycle = 0; cycle < 50; ++cycle) {
    ASSERT_TRUE(play(fixture("clip.mp4"), 0.04 * cycle, 2.0));
    std::this_thread::sleep_for(10ms);
    preview_.preview_pause();
  }
  EXPECT_LE(audio::testing::wait_for_threads_at_most(baseline, 5000ms), baseline);
}

}  // namespace
}  // namespace velto::preview
