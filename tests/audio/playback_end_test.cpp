// No sound past a loop region's end or a clip's out point in playback: the frame loop's picture
// stalls at the frame before the end (held in its report of that frame, as a heavy clip or a busy
// machine holds it) while a device goes on taking sound, and the sound the device took stops at the
// end. (The engine with a recording stand-in for the compositor, its sound on a mixer pulled by the
// test at the file's own rate, so that every sample heard is a sample of the file.) Until then the
// device takes the sound as the picture comes, never ahead of it: on a busy machine the frame loop
// falls behind real time, and a device that ran on would leave the picture behind, have its sound
// held for it and then moved to it, which is not what this test is about.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "device_thread.h"
#include "engine_fixture.h"
#include "fixtures.h"
#include "rework/audio_output/audio_mixer.h"
#include "rework/audio_output/audio_pump.h"
#include "rework/engine/engine_commands.h"
#include "rework/engine_audio/engine_audio.h"

namespace velto::engine {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using namespace testing;  // the engine fixture's stand-ins and readers

constexpr double kFps = 30.0;
constexpr std::uint32_t kRate = 44100;  // ramp440.flac's: the mixer passes its samples through
constexpr double kVolume = 0.8;         // the engine's

// Holds the frame loop in its report of one frame until released, and counts the playing frames
// reported before.
class PictureStall {
 public:
  void hold_at(std::int64_t frame) { frame_ = frame; }
  void on_frame(const json& payload) {
    if (!payload["playback"]["isPlaying"].get<bool>()) return;
    shown_.fetch_add(1);
    if (payload["playback"]["currentFrame"].get<std::int64_t>() != frame_) return;
    std::unique_lock lock(mutex_);
    held_ = true;
    released_.wait(lock, [&] { return released; });
  }
  bool held() {
    std::lock_guard lock(mutex_);
    return held_;
  }
  // The playing frames shown so far, the held one included.
  std::int64_t shown() const { return shown_.load(); }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released = true;
    }
    released_.notify_all();
  }

 private:
  std::int64_t frame_ = -1;
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  bool released = false;
  std::atomic<std::int64_t> shown_{0};
};

TEST(PlaybackSoundEnds, NothingIsHeardPastARegionsEndOrAClipsOutPointWhileThePictureStalls) {
  struct Case {
    const char* name;
    std::int64_t out_point;                   // of the clip, which plays the file from 0 at frame 0
    std::optional<model::LoopRegion> region;  // looped when given
    std::int64_t end_frame;                   // where the sound must end
  };
  const Case cases[] = {
      {"a loop region's end", 120, model::LoopRegion{15, 45}, 45},
      {"the clip's out point", 45, std::nullopt, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mixer = std::make_shared<audio::AudioMixer>(2, kRate);
    RecordingSink events;
    PictureStall stall;
    events.on_frame = [&](const json& payload) { stall.on_frame(payload); };
    auto gpu = std::make_shared<RecordingGpu>();
    Runtime runtime;
    EngineState engine{runtime, events, audio::make_engine_audio(mixer), gpu};

    // ramp440.flac: the right channel is the file's time / 4 (heard at the engine's volume).
    const json ramp = {{"id", "x"}, {"name", "x"}, {"type", "audio"}, {"duration", 4},
                       {"path", audio::testing::fixture("ramp440.flac")}};
    update_media_pool(engine, pool_from({{"assets", json::array({ramp})}}));
    update_timelines(engine, timelines_from(json::array({audio_timeline(kFps, c.out_point)})));
    if (c.region) {
      set_loop_region(engine, c.region);
      set_loop_enabled(engine, true);
      seek_to(engine, c.region->in_frame);
    }
    events.settle();
    stall.hold_at(c.end_frame - 1);

    // A device takes the sound the time elapsed asks for, but no further than the end of the frame
    // shown, from the start of playback until the picture has stood at the frame before the end
    // for a second of sound.
    std::vector<float> all;
    const std::uint64_t moves_before = audio::audio_pump_realignments();
    audio::testing::on_device_thread([&] {
      std::vector<float> block;
      std::size_t pulled = 0;  // frames
      std::optional<std::size_t> stalled_at;
      std::chrono::steady_clock::time_point stall_began;
      start_playback(engine);
      const auto start = std::chrono::steady_clock::now();
      const auto patience = start + 120s;
      while (!stalled_at || pulled < *stalled_at + kRate) {
        std::this_thread::sleep_for(10ms);
        const auto now = std::chrono::steady_clock::now();
        if (now > patience) break;
        if (!stalled_at && stall.held()) {
          stalled_at = pulled;
          stall_began = now;
        }
        const double picture = static_cast<double>(stall.shown()) / kFps;  // the end of the frame shown
        const double elapsed = std::chrono::duration<double>(now - start).count();
        const double taken = stalled_at ? static_cast<double>(*stalled_at) / kRate +
                                              std::chrono::duration<double>(now - stall_began).count()
                                        : std::min(elapsed, picture);
        const auto due = std::max(pulled, static_cast<std::size_t>(taken * kRate));
        block.assign(2 * (due - pulled), 0.0F);
        pulled = due;
        if (block.empty()) continue;
        mixer->mix(block);
        all.insert(all.end(), block.begin(), block.end());
      }
    });
    const bool stalled = stall.held();
    stall.release();
    stop_playback(engine);
    events.settle();
    runtime.shutdown();
    ASSERT_TRUE(stalled) << "the picture never came to the frame before the end";

    float latest = 0.0F;
    for (std::size_t i = 1; i < all.size(); i += 2) latest = std::max(latest, all[i]);
    const double heard_to = 4.0 * static_cast<double>(latest) / kVolume;
    const double end_seconds = static_cast<double>(c.end_frame) / kFps;
    // Within the step of the fixture's 16-bit samples (4 / 32768 s) and the volume's rounding.
    EXPECT_LE(heard_to, end_seconds + 3e-4) << "sound heard up to " << heard_to << " s of the file";
    EXPECT_GT(heard_to, end_seconds - 0.1) << "sound heard up to " << heard_to << " s of the file; the pumps moved "
                                           << audio::audio_pump_realignments() - moves_before
                                           << " times to the picture";
  }
}

}  // namespace
}  // namespace velto::engine
