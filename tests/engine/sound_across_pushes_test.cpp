// The sound of playback across pushes: a push while playing that leaves an audio clip's sound as
// it was keeps the clip's pump playing (no new thread, no reopening of the file); a push that
// changes where in the file the clip is, or a seek, starts a new one.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "rework/audio_output/audio_mixer.h"
#include "rework/audio_output/audio_pump.h"
#include "rework/engine/engine_commands.h"
#include "rework/engine_audio/engine_audio.h"

namespace velto::engine {
namespace {

using nlohmann::json;
using namespace testing;  // the engine fixture's stand-ins and readers

// The engine fixture with the real audio output on a mixer that no device pulls.
struct SoundFixture {
  RecordingSink events;
  std::shared_ptr<RecordingGpu> gpu = std::make_shared<RecordingGpu>();
  Runtime runtime;
  EngineState engine{runtime, events, audio::make_engine_audio(audio::make_deviceless_mixer()), gpu};
  ~SoundFixture() { runtime.shutdown(); }

  // Waits for a frame of the engine's current generation that shows a frame past `after`.
  void frame_after(std::int64_t after) {
    const std::uint64_t sequence = engine.sequence();
    events.wait_until([&](const std::vector<json>& frames) {
      return std::any_of(frames.begin(), frames.end(), [&](const json& frame) {
        return frame["sequence"] == sequence && frame["playback"]["currentFrame"].get<std::int64_t>() > after;
      });
    });
  }
};

std::vector<model::Timeline> sound_at(double in_point) {
  json timeline = audio_timeline(25, 100000);
  timeline["audioTrack"][0]["clips"][0]["inPoint"] = in_point;
  timeline["audioTrack"][0]["clips"][0]["outPoint"] = in_point + 100000;
  return timelines_from(json::array({timeline}));
}

TEST(SoundAcrossPushes, PushesThatLeaveTheSoundKeepItsPump) {
  SoundFixture f;
  const json sound = {{"id", "x"}, {"name", "x"}, {"type", "audio"}, {"duration", 1}, {"path", fixture_path("tone.wav")}};
  update_media_pool(f.engine, pool_from({{"assets", json::array({sound})}}));
  update_timelines(f.engine, sound_at(0));
  start_playback(f.engine);
  f.frame_after(1);
  const std::uint64_t started = audio::audio_pumps_started();

  // Pushes of the same timelines, and of parts that carry no sound, while playing.
  for (int push = 0; push < 6; ++push) {
    if (push % 2 == 0) {
      update_timelines(f.engine, sound_at(0));
    } else {
      update_project(f.engine, model::Project{});
    }
    f.frame_after(f.engine.current_frame());
  }
  EXPECT_EQ(audio::audio_pumps_started(), started) << "a push that changed no sound restarted it";

  // The clip now plays another part of the file at the same frames: a new pump replaces the old.
  update_timelines(f.engine, sound_at(10));
  f.frame_after(f.engine.current_frame());
  EXPECT_EQ(audio::audio_pumps_started(), started + 1);
  {
    std::lock_guard lock(f.engine.shared()->sound.mutex);
    EXPECT_EQ(f.engine.shared()->sound.sources.size(), 1U);
  }

  // A seek starts the sound afresh from the new frame.
  seek_to(f.engine, 50);
  f.frame_after(50);
  EXPECT_EQ(audio::audio_pumps_started(), started + 2);

  stop_playback(f.engine);
  f.events.settle();
  std::lock_guard lock(f.engine.shared()->sound.mutex);
  EXPECT_TRUE(f.engine.shared()->sound.sources.empty());
}

}  // namespace
}  // namespace velto::engine
