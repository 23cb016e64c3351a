// No sound past a clip's out point or a loop region's end, whatever the picture does: the picture
// stalls a frame before the end (a heavy clip above, a busy machine) while the device goes on
// taking sound. A pump keeps its lead decoded ahead of the playhead, and a stalled picture lets a
// little sound through ahead of it; neither may reach past where the clip's sound ends.
// (Pulled straight from a mixer that no device plays, at the file's own rate so that every sample
// heard is a sample of the file; what the playhead reads is up to the test.)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "model/clip.h"
#include "rework/audio_output/audio_mixer.h"
#include "rework/engine_audio/engine_audio.h"

namespace velto::audio {
namespace {

using namespace std::chrono_literals;
using testing::fixture;

constexpr double kFps = 30.0;
constexpr std::uint32_t kRate = 44100;  // ramp440.flac's: the mixer passes its samples through

TEST(SoundEnds, NothingIsHeardPastAClipsOutPointOrALoopRegionsEndWhileThePictureStalls) {
  struct Case {
    const char* name;
    double out_point;                     // of the clip, in frames of the file (from 1.0 s)
    std::optional<std::int64_t> end_frame;  // where playback wraps
    double end_seconds;                   // where the sound must end, in the file
  };
  const Case cases[] = {
      {"the clip's out point", 60.0, std::nullopt, 2.0},
      {"a loop region's end", 120.0, 45, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ramp440.flac: the right channel is the file's time / 4. The clip plays it from 1.0 s at
    // timeline frame 0.
    model::AudioClip clip;
    clip.base.id = "ramp";
    clip.base.asset_id = "ramp";
    clip.base.in_point = 30.0;
    clip.base.out_point = c.out_point;
    model::Timeline timeline;
    timeline.fps = kFps;
    timeline.audio_track = {model::TimelineTrack{"a1", "", {model::Clip{model::ClipKind::Audio, clip}}}};
    model::MediaAsset ramp;
    ramp.id = "ramp";
    ramp.path = fixture("ramp440.flac");
    const std::vector<model::MediaAsset> assets{ramp};
    const std::vector<model::Timeline> timelines{timeline};
    const model::AudioTrackUiStates states;

    const auto mixer = std::make_shared<AudioMixer>(2, kRate);
    auto counter = std::make_shared<std::atomic<std::int64_t>>(0);
    const auto playback = make_engine_audio(mixer);
    engine::AudioSources sources;
    playback->sync(sources, engine::AudioSyncRequest{assets, timelines, states, 0, 1.0, kFps, counter, c.end_frame});
    ASSERT_EQ(sources.size(), 1U);
    while (mixer->source_count() == 0) std::this_thread::sleep_for(1ms);

    // The picture moves with the sound the device takes, then stalls at the frame before the end
    // while the device takes another second.
    const std::int64_t stall_frame = static_cast<std::int64_t>((c.end_seconds - 1.0) * kFps) - 1;
    std::vector<float> all;
    std::vector<float> block(2 * kRate / 100);
    std::optional<std::size_t> stalled_at;
    while (!stalled_at || all.size() / 2 < *stalled_at + kRate) {
      const double pulled = static_cast<double>(all.size()) / 2.0 / kRate;
      const auto frame = std::min(static_cast<std::int64_t>(pulled * kFps), stall_frame);
      if (frame == stall_frame && !stalled_at) stalled_at = all.size() / 2;
      counter->store(frame);
      std::this_thread::sleep_for(10ms);
      mixer->mix(block);
      all.insert(all.end(), block.begin(), block.end());
    }
    sources.clear();

    float latest = 0.0F;
    for (std::size_t i = 1; i < all.size(); i += 2) latest = std::max(latest, all[i]);
    const double heard_to = 4.0 * static_cast<double>(latest);
    // The sound is heard up to its end (the stall a frame before it holds back no more), not past
    // (within the step of the fixture's 16-bit samples: 4 / 32768 s).
    EXPECT_LE(heard_to, c.end_seconds + 2e-4) << "sound heard up to " << heard_to << " s of the file";
    EXPECT_GE(heard_to, c.end_seconds - 0.01) << "sound heard up to " << heard_to << " s of the file";
  }
}

}  // namespace
}  // namespace velto::audio
