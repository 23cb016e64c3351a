// A loop region played through the real output device, pass after pass: three tracks whose linked
// sound is one steady tone each (330, 550 and 880 Hz), a region of two seconds, played with the
// frame cache on and again with it off. What the program hands the device (its stream's callbacks,
// tapped, on a private sound server's null sink) is measured tone by tone in windows of 0.1 s
// inside each pass: every track must sound on every pass, for as long as the pass's picture
// allows whatever the machine's pace (a picture that falls behind holds the sound back; one that
// races on to catch up leaves a short pass). Each wrap stops every track's sound and
// starts it again from the region's start while the playhead still shows the pass's last frame; a
// sound that took that frame for the playhead was silent for the whole pass. Whether a sound
// starts before the playhead moves is a race that the machine's load decides; the pump's side of
// it, with the playhead set by hand, is in loop_wrap_test.cpp.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <mutex>
#include <numbers>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/event_sink.h"
#include "device_backend.h"
#include "fixtures.h"
#include "model/clip.h"
#include "monitor_capture.h"
#include "output_tap.h"
#include "private_sound_server.h"
#include "rework/audio_output/output_device.h"
#include "rework/engine/engine_commands.h"
#include "rework/engine/engine_state.h"

namespace velto::audio {
namespace {

using namespace std::chrono_literals;
using testing::fixture;
using testing::MonitorCapture;
using testing::OutputTap;
using testing::PrivateSoundServer;
using Clock = std::chrono::steady_clock;

constexpr double kFps = 30.0;
constexpr std::int64_t kClipFrames = 180;  // the fixtures' 6 s
constexpr std::int64_t kInFrame = 60;      // the region: 2 s to 4 s
constexpr std::int64_t kOutFrame = 120;
constexpr double kRegionSeconds = static_cast<double>(kOutFrame - kInFrame) / kFps;
constexpr double kTones[] = {330.0, 550.0, 880.0};
// Each fixture's tone is 1/8 of full scale on both channels; the engine plays it at 0.8.
constexpr double kToneAmplitude = 0.125 * 0.8;
constexpr double kRate = MonitorCapture::kRate;
// The measuring window: a whole number of periods of every tone, so the tones do not leak into
// each other's measure.
constexpr std::size_t kWindowFrames = static_cast<std::size_t>(kRate / 10);
// Left out at either end of a pass: the wrap's restart of the sound (a move's short gap, the
// device's latency between the sound handed over and the picture) lies there.
constexpr double kPassMargin = 0.3;
// A track whose tone sounds for less than this share of what a pass's picture allowed has lost
// its sound for the pass. (A loaded machine leaves shorter dropouts: the pump's matter, not the
// loop's. A picture that falls behind holds the sound back frame by frame, and a tone paused and
// resumed within a window measures weaker than its share of the window, its phase moved: about
// half of what the picture allowed then reads as sounding. A lost track reads nothing.)
constexpr double kPassShare = 0.25;
// A pass is judged when its measured stretch (the pass less the margins) lasts this long and its
// picture showed this much of the region in it; a pass that raced through, the picture catching
// up after falling behind, can be too short.
constexpr double kJudgedSeconds = 0.5;
// How long a case plays on, beyond its own length, for a pass after a wrap that can be judged (a
// picture that falls behind on a busy machine makes passes long).
constexpr auto kPatience = std::chrono::seconds(60);

// What the device was handed, block by block, with when each block was asked for.
class Handed {
 public:
  void add(Clock::time_point at, std::span<const float> interleaved) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i + 1 < interleaved.size(); i += 2) left_.push_back(interleaved[i]);
    blocks_.push_back({left_.size(), at});
  }
  void clear() {
    std::lock_guard lock(mutex_);
    left_.clear();
    blocks_.clear();
  }
  // The left channel's frames of the blocks asked for from `from` to `to`.
  std::vector<float> between(Clock::time_point from, Clock::time_point to) {
    std::lock_guard lock(mutex_);
    std::vector<float> out;
    std::size_t begin = 0;
    for (const Block& block : blocks_) {
      if (block.at >= from && block.at <= to) out.insert(out.end(), left_.begin() + begin, left_.begin() + block.end);
      begin = block.end;
    }
    return out;
  }

 private:
  struct Block {
    std::size_t end;
    Clock::time_point at;
  };
  std::mutex mutex_;
  std::vector<float> left_;
  std::vector<Block> blocks_;
};

// The amplitude of the sine of `hz` in `samples` (Goertzel).
double tone_amplitude(std::span<const float> samples, double hz) {
  const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz / kRate);
  double s1 = 0.0;
  double s2 = 0.0;
  for (const float x : samples) {
    const double s0 = static_cast<double>(x) + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(samples.size());
}

// The frame-ready payloads of the watched generation: when the loop wrapped (a frame at the
// region's start after a later one).
class LoopEvents final : public EventSink {
 public:
  void emit(std::string_view event, std::string payload) override {
    if (event != "frame-ready") return;
    const auto value = nlohmann::json::parse(payload);
    std::lock_guard lock(mutex_);
    if (value["sequence"].get<std::uint64_t>() != sequence_ || !value["playback"]["isPlaying"].get<bool>()) return;
    const auto frame = value["playback"]["currentFrame"].get<std::int64_t>();
    const auto now = Clock::now();
    if (frame < last_) wraps_.push_back(now);
    last_ = frame;
    shown_.push_back(now);
  }
  void watch(std::uint64_t sequence) {
    std::lock_guard lock(mutex_);
    sequence_ = sequence;
    last_ = -1;
    shown_.clear();
    wraps_.clear();
  }
  std::vector<Clock::time_point> wraps() {
    std::lock_guard lock(mutex_);
    return wraps_;
  }
  std::size_t frames() {
    std::lock_guard lock(mutex_);
    return shown_.size();
  }
  // The frames shown from `from` to `to`.
  std::size_t shown_between(Clock::time_point from, Clock::time_point to) {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(shown_.begin(), shown_.end(),
                                                  [&](Clock::time_point at) { return at >= from && at <= to; }));
  }

 private:
  std::mutex mutex_;
  std::uint64_t sequence_ = 0;
  std::int64_t last_ = -1;
  std::vector<Clock::time_point> shown_;  // when each frame was shown
  std::vector<Clock::time_point> wraps_;
};

using Backend = testing::DeviceBackend<LoopEvents>;

std::string tone_name(double hz) { return "loop" + std::to_string(static_cast<int>(hz)); }

// Three video tracks with one clip each and, linked to each, its sound on an audio track.
model::Timeline three_tracks() {
  model::Timeline timeline;
  timeline.fps = kFps;
  // A canvas of 3840 x 2160: its cached frames take a while to present on the software GPU, so
  // after a wrap the playhead goes on showing the pass's last frame for a while, as in a window.
  timeline.width = 3840;
  timeline.height = 2160;
  std::int64_t group = 1;
  for (const double hz : kTones) {
    const std::string name = tone_name(hz);
    model::VideoClip video;
    video.base = model::ClipBase{"v-" + name, name, name, 0.0, static_cast<double>(kClipFrames), {}, group};
    model::AudioClip sound;
    sound.base = model::ClipBase{"a-" + name, name, name, 0.0, static_cast<double>(kClipFrames), {}, group};
    timeline.video_track.push_back({"v" + std::to_string(group), name, {model::Clip{model::ClipKind::Video, video}}});
    timeline.audio_track.push_back({"a" + std::to_string(group), name, {model::Clip{model::ClipKind::Audio, sound}}});
    ++group;
  }
  return timeline;
}

model::MediaPool three_assets() {
  model::MediaPool pool;
  for (const double hz : kTones) {
    model::MediaAsset asset;
    asset.id = tone_name(hz);
    asset.name = asset.id;
    asset.duration = 6.0;
    asset.fps = kFps;
    asset.width = 1920;
    asset.height = 1080;
    asset.has_audio = true;
    asset.path = fixture(asset.id + ".mp4");
    pool.assets.push_back(asset);
  }
  return pool;
}

// The silence around a wrap: the longest run of near-silent samples handed over within half a
// second of it, in ms (reported, not judged: it is the machine's time to restart the sound).
int wrap_silence_ms(Handed& handed, Clock::time_point wrap) {
  const std::vector<float> around = handed.between(wrap - 500ms, wrap + 500ms);
  std::size_t run = 0;
  std::size_t longest = 0;
  for (const float x : around) {
    run = std::abs(x) < 0.01F ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return static_cast<int>(1000.0 * static_cast<double>(longest) / kRate);
}

// What a pass's measured stretch (the pass less kPassMargin at either end) can be judged by: its
// length and the seconds of the region its picture showed in it. The sound waits for a picture
// that falls behind, and cannot sound longer than the stretch when the picture races on to catch
// up: it is owed the shorter of the two.
struct Stretch {
  Clock::time_point from;
  Clock::time_point to;
  double seconds = 0.0;
  double picture = 0.0;
  bool judged() const { return seconds >= kJudgedSeconds && picture >= kJudgedSeconds; }
  double owed() const { return std::min(seconds, picture); }
};

Stretch measured_stretch(LoopEvents& events, Clock::time_point from, Clock::time_point to) {
  const auto margin = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kPassMargin));
  Stretch stretch{from + margin, to - margin};
  if (stretch.to <= stretch.from) return stretch;
  stretch.seconds = std::chrono::duration<double>(stretch.to - stretch.from).count();
  stretch.picture = static_cast<double>(events.shown_between(stretch.from, stretch.to)) / kFps;
  return stretch;
}

// Whether a pass after a wrap, the one playing included, has been played long enough to judge.
bool judged_pass_after_wrap(LoopEvents& events) {
  std::vector<Clock::time_point> bounds = events.wraps();
  bounds.push_back(Clock::now());
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    if (measured_stretch(events, bounds[i], bounds[i + 1]).judged()) return true;
  }
  return false;
}

TEST(LoopRegionSound, EveryTrackSoundsOnEveryPass) {
  auto server = PrivateSoundServer::start();
  ASSERT_TRUE(server) << "the private sound server cannot start: " << server.error();
  (*server)->use_in_this_process();
  // The sink runs before the program's stream comes (an idle sink pulls a new stream late).
  auto capture = MonitorCapture::open([](Clock::time_point, std::span<const float>) {});
  ASSERT_TRUE(capture) << capture.error() << "\nthe server's log:\n" << (*server)->log();
  Handed handed;
  const OutputTap tap("Velto playback", [&](Clock::time_point at, std::span<const float> s) { handed.add(at, s); });

  auto backend = std::make_unique<Backend>();
  ASSERT_TRUE(backend->wait_ready()) << backend->ready->failure();
  const auto output = backend->registry.get<AudioOutputStream>();
  ASSERT_TRUE(output) << "the start-up did not open the output device";
  ASSERT_EQ(output->mixer()->sample_rate(), MonitorCapture::kRate);
  ASSERT_TRUE(testing::wait_for_running_sink(**capture, output->mixer(), 30s)) << "the null sink did not run";

  backend->with_engine([&](EngineState& e) {
    engine::update_media_pool(e, three_assets());
    engine::update_timelines(e, {three_tracks()});
    engine::set_loop_region(e, model::LoopRegion{kInFrame, kOutFrame});
    engine::set_loop_enabled(e, true);
  });

  // The frame cache on (where the wraps were silent most often) and off.
  struct Case {
    std::uint32_t budget_mb;
    std::chrono::seconds play_for;
  };
  for (const auto [budget_mb, play_for] : {Case{1024, 24s}, Case{0, 10s}}) {
    SCOPED_TRACE("frame cache of " + std::to_string(budget_mb) + " MB");
    backend->with_engine([&](EngineState& e) {
      engine::update_frame_cache_budget(e, budget_mb);
      engine::seek_to(e, kInFrame);
    });
    std::this_thread::sleep_for(500ms);  // the paused frame drawn, the old sound played out
    handed.clear();
    Clock::time_point started;
    backend->with_engine([&](EngineState& e) {
      started = Clock::now();
      engine::start_playback(e);
      backend->events.watch(e.sequence());
    });
    // At least the case's time, and on until a pass after a wrap can be judged.
    while (Clock::now() < started + play_for ||
           (!judged_pass_after_wrap(backend->events) && Clock::now() < started + play_for + kPatience)) {
      std::this_thread::sleep_for(100ms);
    }
    backend->with_engine([](EngineState& e) { engine::stop_playback(e); });
    const auto stopped = Clock::now();

    // The passes: from the start to the first wrap, between wraps, and from the last wrap to the
    // stop (cut short by it). Each pass's picture may keep time, fall behind (a loaded
    // machine: the sound waits for it) or race on to catch up; each track must sound for at least
    // kPassShare of what the pass's picture allowed. A pass too short to measure is reported.
    std::vector<Clock::time_point> bounds{started};
    for (const auto wrap : backend->events.wraps()) bounds.push_back(wrap);
    bounds.push_back(stopped);
    std::size_t judged_after_wrap = 0;
    for (std::size_t pass = 0; pass + 1 < bounds.size(); ++pass) {
      const double seconds = std::chrono::duration<double>(bounds[pass + 1] - bounds[pass]).count();
      const Stretch stretch = measured_stretch(backend->events, bounds[pass], bounds[pass + 1]);
      const bool judged = stretch.judged();
      if (judged && pass > 0) ++judged_after_wrap;
      const std::vector<float> sound = handed.between(stretch.from, stretch.to);
      const std::size_t windows = sound.size() / kWindowFrames;
      std::string line = "pass " + std::to_string(pass + 1) + " (" + std::to_string(seconds).substr(0, 4) +
                         " s, picture " + std::to_string(stretch.picture).substr(0, 4) + " s in the " +
                         std::to_string(stretch.seconds).substr(0, 4) + " s measured" +
                         (judged ? "" : ", not judged") + "):";
      for (const double hz : kTones) {
        // Seconds of the tone: each window counts by the share of the tone's amplitude it holds.
        double sounding = 0.0;
        for (std::size_t w = 0; w < windows; ++w) {
          const auto window = std::span<const float>(sound).subspan(w * kWindowFrames, kWindowFrames);
          sounding += std::min(tone_amplitude(window, hz) / kToneAmplitude, 1.0) * kWindowFrames / kRate;
        }
        line += " " + std::to_string(static_cast<int>(hz)) + " Hz " + std::to_string(sounding).substr(0, 4) + " s";
        if (!judged) continue;
        EXPECT_GE(sounding, kPassShare * stretch.owed())
            << "the " << hz << " Hz track sounded for " << sounding << " s of the " << stretch.owed()
            << " s its picture allowed inside pass " << pass + 1;
      }
      if (pass > 0) line += ", silence at its wrap " + std::to_string(wrap_silence_ms(handed, bounds[pass])) + " ms";
      std::printf("cache %u MB, %s\n", budget_mb, line.c_str());
    }
    EXPECT_GE(judged_after_wrap, 1U) << "no pass after a wrap could be judged (" << bounds.size() - 2 << " wraps, "
                                     << backend->events.frames() << " frames shown in "
                                     << std::chrono::duration<double>(stopped - started).count() << " s)";
  }
  backend.reset();
  capture->reset();
}

}  // namespace
}  // namespace velto::audio
