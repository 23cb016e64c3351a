// The media-page preview on the runtime with a recording screen and event sink: seeking, playing
// a range with its progress events, stopping, the order of commands, the pumps' threads over many
// restarts, and the decoders kept while many files are browsed.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "runtime/timer.h"
#include "thread_count.h"

namespace velto::preview {
namespace {

using namespace std::chrono_literals;
using audio::testing::fixture;

// Another spelling of clip.mp4's path for each n: the preview keeps decoders by path text.
std::string clip_spelled(int n) {
  std::string path = std::string(VELTO_AUDIO_FIXTURES) + "/";
  for (int i = 0; i < n; ++i) path += "./";
  return path + "clip.mp4";
}

int open_files() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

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

// Picture `index` of one of the decoder suite's fixtures (160x120), as ffmpeg decodes it.
std::vector<std::uint8_t> media_picture(const std::string& name, int index) {
  std::ifstream in(std::string(VELTO_MEDIA_FIXTURES) + "/" + name + ".rgba", std::ios::binary);
  std::vector<std::uint8_t> picture(kFrameBytes);
  in.seekg(static_cast<std::streamoff>(index) * static_cast<std::streamoff>(kFrameBytes));
  if (!in.read(reinterpret_cast<char*>(picture.data()), static_cast<std::streamsize>(picture.size()))) return {};
  return picture;
}
std::string media_fixture(const std::string& name) { return std::string(VELTO_MEDIA_FIXTURES) + "/" + name; }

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
  void show_media_preview(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                          base::PictureOrientation /*orientation*/) override {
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
    if (before_each_) before_each_(event);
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
  // Called at the start of each emission, outside the sink's lock; set before anything emits.
  void before_each(std::function<void(std::string_view)> hook) { before_each_ = std::move(hook); }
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
  std::function<void(std::string_view)> before_each_;
};

class Preview : public ::testing::Test {
 protected:
  // Runs an operation of the state in a task and waits for its result.
  template <class Op, class T = typename std::invoke_result_t<Op>::value_type>
  T run(Op op) {
    std::promise<T> done;
    auto answer = done.get_future();
    (void)runtime_.spawn([&]() -> asio::awaitable<void> {
      T result = co_await op();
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
  // Plays the media fixture `name` from `start` to `end` until the playback ends, without a
  // playback error on standard error.
  void play_to_the_end_quietly(const std::string& name, double start, double end) {
    ::testing::internal::CaptureStderr();
    const Result<void> played = play(media_fixture(name), start, end);
    const bool ended = events_.wait_for("preview-ended", 20s);
    const std::string written = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(played) << played.error();
    ASSERT_TRUE(ended);
    EXPECT_EQ(written.find("preview playback:"), std::string::npos) << written;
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

// A stop that comes while the playback emits waits for that emission: once the pause has
// returned, nothing of the stopped playback is emitted, so nothing reaches the page after the
// command that stopped it.
TEST_F(Preview, AStopWaitsForTheEmissionUnderWay) {
  std::promise<void> emitting;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::once_flag held;
  std::atomic<bool> pause_returned{false};
  std::atomic<int> after_pause{0};
  events_.before_each([&](std::string_view) {
    std::call_once(held, [&] {
      emitting.set_value();
      released.wait();
    });
    if (pause_returned.load()) ++after_pause;
  });
  ASSERT_TRUE(play(fixture("clip.mp4"), 0.0, 2.0));
  emitting.get_future().wait();  // the first progress is being emitted
  std::thread pause([&] {
    preview_.preview_pause();
    pause_returned.store(true);
  });
  std::this_thread::sleep_for(300ms);  // a pause that does not wait returns meanwhile
  release.set_value();
  pause.join();
  // The playback may emit again before the waiting pause takes the stop (a loaded machine), but
  // nothing once the pause has returned.
  const std::size_t emitted = events_.events().size();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(after_pause.load(), 0);
  EXPECT_EQ(events_.events().size(), emitted);
  for (const auto& e : events_.events()) EXPECT_EQ(e.name, "preview-progress");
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

TEST_F(Preview, CommandsTakeEffectInTheOrderTheyArrived) {
  const std::string clip = fixture("clip.mp4");
  // A seek that arrived later but finished first: the earlier seek's picture does not replace its.
  const auto early_seek = preview_.take_turn();
  const auto late_seek = preview_.take_turn();
  ASSERT_TRUE(run([&] { return preview_.preview_seek(late_seek, clip, 1.0); }));
  ASSERT_TRUE(run([&] { return preview_.preview_seek(early_seek, clip, 0.0); }));
  EXPECT_EQ(oracle_index(screen_->frames().back()), 25);

  // A play whose work starts after a later pause (or seek) has taken effect never starts.
  const auto play = preview_.take_turn();
  const auto pause = preview_.take_turn();
  preview_.preview_pause(pause);
  ASSERT_TRUE(run([&] { return preview_.preview_play(play, clip, 0.0, 0.3); }));
  const auto play_again = preview_.take_turn();
  const auto seek_after = preview_.take_turn();
  ASSERT_TRUE(run([&] { return preview_.preview_seek(seek_after, clip, 1.0); }));
  ASSERT_TRUE(run([&] { return preview_.preview_play(play_again, clip, 0.0, 0.3); }));
  EXPECT_TRUE(events_.events().empty());
  EXPECT_EQ(oracle_index(screen_->frames().back()), 25);
  EXPECT_EQ(mixer_->source_count(), 0U);  // no sound was started either
  EXPECT_FALSE(events_.wait_for("preview-ended", 1000ms));  // nor a playback of 0.3 s
}

TEST_F(Preview, APauseRightAfterAPlayEndsItAlsoWhileItOpens) {
  // Each play opens a decoder for a new path; the pause comes while it is still opening (or
  // before its task has begun). Turns are taken in the order the commands arrive.
  std::vector<std::future<Result<void>>> answers;
  std::vector<std::unique_ptr<std::promise<Result<void>>>> promises;
  for (int round = 0; round < 10; ++round) {
    const auto play = preview_.take_turn();
    const auto pause = preview_.take_turn();
    auto& promise = promises.emplace_back(std::make_unique<std::promise<Result<void>>>());
    answers.push_back(promise->get_future());
    (void)runtime_.spawn([this, play, round, done = promise.get()]() -> asio::awaitable<void> {
      Result<void> result = co_await preview_.preview_play(play, clip_spelled(round), 0.0, 0.3);
      done->set_value(std::move(result));
    });
    preview_.preview_pause(pause);
  }
  for (auto& answer : answers) ASSERT_TRUE(answer.get());
  // Not one of them plays to its end (0.3 s of media).
  EXPECT_FALSE(events_.wait_for("preview-ended", 2000ms));
}

TEST_F(Preview, BrowsingManyFilesKeepsOnlyTheRecentDecodersOpen) {
  // A handful of files: the most recent ones stay open, with their threads and files.
  for (int n = 0; n < 8; ++n) ASSERT_TRUE(seek(clip_spelled(n), 0.5)) << n;
  EXPECT_EQ(preview_.open_decoder_count(), PreviewState::kKeptDecoders);
  const int threads = audio::testing::thread_count();
  const int files = open_files();

  // A folder of a hundred: no more than the handful left.
  for (int n = 8; n < 108; ++n) {
    ASSERT_TRUE(seek(clip_spelled(n), 0.5)) << n;
    EXPECT_EQ(oracle_index(screen_->frames().back()), 13) << n;
  }
  EXPECT_EQ(preview_.open_decoder_count(), PreviewState::kKeptDecoders);
  EXPECT_LE(audio::testing::wait_for_threads_at_most(threads, 10000ms), threads);
  EXPECT_LE(open_files(), files);

  // A closed one opens again; a kept one is reused.
  ASSERT_TRUE(seek(clip_spelled(0), 1.0));
  EXPECT_EQ(oracle_index(screen_->frames().back()), 25);
  ASSERT_TRUE(play(clip_spelled(107), 0.0, 0.2));
  ASSERT_TRUE(events_.wait_for("preview-ended", 10s));
  EXPECT_EQ(preview_.open_decoder_count(), PreviewState::kKeptDecoders);
}

// Open GOPs: the pictures just before a key frame are decoded from the key frame before. A seek to
// each of them, from elsewhere or one frame back at a time, shows its own picture, not the key
// frame's.
TEST_F(Preview, SeeksInOpenGopFilesShowTheFramesBeforeAKeyFrame) {
  struct File {
    const char* name;
    int first_key;
    int second_key;
  };
  for (const File& file : {File{"hevc_open_gop.mp4", 30, 60}, File{"h264_open_gop.mp4", 25, 50}}) {
    const std::string path = media_fixture(file.name);
    for (int key : {file.first_key, file.second_key}) {
      for (int index = key - 6; index <= key + 1; ++index) {
        ASSERT_TRUE(seek(path, (file.second_key + 3) / 25.0));  // from there, a seek back
        ASSERT_TRUE(seek(path, index / 25.0));
        EXPECT_EQ(screen_->frames().back(), media_picture(file.name, index)) << file.name << " frame " << index;
      }
    }
    for (int index = file.second_key + 3; index >= file.first_key - 6; --index) {
      ASSERT_TRUE(seek(path, index / 25.0));
      EXPECT_EQ(screen_->frames().back(), media_picture(file.name, index)) << file.name << " back to frame " << index;
    }
  }
}

// A WebM whose sound, and so its container, lasts 0.1 s past its last picture (at 1.967 s from
// the container's start): played into the container's end, quietly, and from a time past the last
// picture, that picture holds. (Only the second is sure to draw a tick past the last picture: a
// loaded machine can skip from a tick before it straight to the end of the range.)
// A file replaced on disk while the preview holds its decoder (a clip exported again under the same
// name): every seek shows the new file's pictures, the one at the frame shown last too, as a fresh
// process would. The new file is clip.mp4's length and more, so every seek lies within the old one.
TEST_F(Preview, AFileReplacedOnDiskShowsTheNewFilesPictures) {
  enum class Replace { rename_onto, rewrite_in_place };
  const char* const kNew = "late_sound.mp4";  // 3 s at 25 fps, the frame number drawn on each picture
  for (const Replace how : {Replace::rename_onto, Replace::rewrite_in_place}) {
    SCOPED_TRACE(how == Replace::rename_onto ? "a new file renamed onto the path" : "the file rewritten in place");
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velto-replaced-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "export.mp4").string();
    std::filesystem::copy_file(fixture("clip.mp4"), path);
    ASSERT_TRUE(seek(path, 1.0));
    ASSERT_EQ(oracle_index(screen_->frames().back()), 25);

    if (how == Replace::rename_onto) {
      std::filesystem::copy_file(media_fixture(kNew), folder / "export.part");
      std::filesystem::rename(folder / "export.part", path);
    } else {
      std::ifstream in(media_fixture(kNew), std::ios::binary);
      std::ofstream(path, std::ios::binary | std::ios::trunc) << in.rdbuf();
    }
    for (const auto& [seconds, index] : {std::pair{1.0, 25}, std::pair{0.5, 13}, std::pair{1.96, 49}}) {
      const Result<void> sought = seek(path, seconds);
      ASSERT_TRUE(sought) << sought.error();
      EXPECT_EQ(screen_->frames().back(), media_picture(kNew, index)) << seconds << " s";
    }
    std::filesystem::remove_all(folder);
  }
}

TEST_F(Preview, PlaybackPastTheLastPictureHoldsIt) {
  ASSERT_NO_FATAL_FAILURE(play_to_the_end_quietly("opus_tail.webm", 1.8, 2.1));
  ASSERT_FALSE(screen_->frames().empty());
  preview_.preview_pause();
  events_.clear();
  const std::size_t shown_before = screen_->frames().size();
  ASSERT_NO_FATAL_FAILURE(play_to_the_end_quietly("opus_tail.webm", 2.02, 2.1));
  const auto frames = screen_->frames();
  ASSERT_GT(frames.size(), shown_before);
  EXPECT_EQ(frames.back(), media_picture("opus_tail.webm", 49));
}

// Files whose decoder, on its usual frame threads, may hold finished frames and refuse packets
// until they are read (realtime VP9, AV1): the playback shows the range to its end, each picture
// one of the file's in order, without a decode error.
TEST_F(Preview, FrameThreadedFilesPlayToTheirEnd) {
  for (const char* name : {"vp9_realtime_opus.webm", "vp9_realtime_vorbis.webm", "av1.webm"}) {
    SCOPED_TRACE(name);
    const std::size_t shown_before = screen_->frames().size();
    ASSERT_NO_FATAL_FAILURE(play_to_the_end_quietly(name, 0.0, 2.0));
    const auto frames = screen_->frames();
    ASSERT_GT(frames.size(), shown_before);
    int previous = 0;
    for (std::size_t n = shown_before; n < frames.size(); ++n) {
      int index = -1;
      for (int i = previous; i < 50 && index < 0; ++i) {
        if (frames[n] == media_picture(name, i)) index = i;
      }
      ASSERT_GE(index, previous) << "shown picture " << n - shown_before << " is none of the file's, in order";
      previous = index;
    }
    // Each tick shows its picture before it reports its time: the last picture shown is at least
    // the one of the last time reported before the end (near the range's end on a quiet machine;
    // a loaded one skips pictures, and then reports). One picture of slack for the decoder's
    // rounding of a time to a picture.
    const auto events = events_.events();
    ASSERT_GE(events.size(), 3U);
    ASSERT_EQ(events[events.size() - 3].name, "preview-progress");
    const double last_reported = events[events.size() - 3].payload.get<double>();
    EXPECT_GE(previous, static_cast<int>(last_reported * 25) - 1)
        << "the playback went on to the end of the range without showing its pictures (last reported "
        << last_reported << " s)";
    preview_.preview_pause();
    events_.clear();
  }
}

// Quitting while the playback waits for a decode: the task ends quietly, without a line on
// standard error, and emits nothing more (no progress, no end).
TEST_F(Preview, QuittingDuringAPlaybackIsQuietAndEmitsNothingMore) {
  const std::string clip = fixture("clip.mp4");
  auto decoder = run([&] { return preview_.preview_open_decoder(clip); });
  ASSERT_TRUE(decoder);
  ASSERT_TRUE(play(clip, 0.0, 2.0));
  ASSERT_TRUE(events_.wait_for("preview-progress", 10s));
  // Holding the decoder keeps the playback's next decode job waiting for it.
  std::unique_lock hold((*decoder)->mutex);
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  while (runtime_.blocking_stats().running == 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(runtime_.blocking_stats().running, 1U);
  const std::size_t emitted = events_.events().size();

  // The shutdown aborts the tasks in the order they were spawned: once this one, spawned last, is
  // aborted, so is the playback, and the decode job may go on.
  TaskHandle last = runtime_.spawn([]() -> asio::awaitable<void> { (void)co_await sleep_for(1h); });
  ::testing::internal::CaptureStderr();
  std::thread quit([this] { runtime_.shutdown(); });
  while (!last.abort_requested()) std::this_thread::sleep_for(1ms);
  hold.unlock();
  quit.join();
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(written.find("preview playback:"), std::string::npos) << written;
  EXPECT_EQ(events_.events().size(), emitted);
}

}  // namespace
}  // namespace velto::preview
