// A clip's sound started for a frame that the playhead has not reached yet: the frame loop starts
// the sound before it draws the frame, and only the drawing moves the playhead there. At a loop's
// wrap the playhead still shows the pass's last frame, a whole pass later in the file; the sound
// must all the same start at the frame it was started for, and go on with the playhead. The pump
// places its sound ahead of that frame and its source holds it until the playhead is there, so the
// sound starts with its frame however long the pump's thread took to start: a pump that could only
// place its sound once the playhead had come lost the start of the pass on a busy machine (its
// sound came late, from wherever the playhead was by then).
// (Pulled straight from a mixer that no device plays, so what the playhead reads is up to the test.)

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "device_thread.h"
#include "fixtures.h"
#include "model/clip.h"
#include "rework/audio_output/audio_mixer.h"
#include "rework/audio_output/sync_audio.h"

namespace velto::audio {
namespace {

using namespace std::chrono_literals;
using testing::fixture;

constexpr double kFps = 30.0;
constexpr std::uint32_t kRate = 48000;
// The region from frame 30 to 60: the clip plays ramp440.flac from its start at frame 0, so the
// region is the file's second second. The right channel of the file is its time / 4.
constexpr std::int64_t kRegionIn = 30;
constexpr double kRegionInSeconds = 1.0;

TEST(SoundStartedAhead, StartsAtItsFrameWhateverThePlayheadShowedBefore) {
  struct Case {
    const char* name;
    std::int64_t shown_before;  // what the playhead showed when the sound was started
  };
  const Case cases[] = {
      {"the region's first frame, drawn already", kRegionIn},
      {"the frame before it, as when a clip begins while playing", kRegionIn - 1},
      {"the pass's last frame, at a loop's wrap", 59},
  };
  model::AudioClip clip;
  clip.base.id = "ramp";
  clip.base.asset_id = "ramp";
  clip.base.out_point = 120.0;
  model::Timeline timeline;
  timeline.fps = kFps;
  timeline.audio_track = {model::TimelineTrack{"a1", "", {model::Clip{model::ClipKind::Audio, clip}}}};
  model::MediaAsset ramp;
  ramp.id = "ramp";
  ramp.path = fixture("ramp440.flac");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<AudioMixer> mixer = make_deviceless_mixer();
    auto counter = std::make_shared<std::atomic<std::int64_t>>(c.shown_before);
    AudioSources sources;
    sync_audio(sources, AudioSyncContext{mixer, 1.0, counter, kFps, std::nullopt}, {ramp}, {timeline}, kRegionIn, {});
    ASSERT_EQ(sources.size(), 1U);
    // The pump places its sound (hands over its first chunk) while the playhead still shows the
    // earlier frame, however long its thread takes; then the region's first frame is drawn, and the
    // playhead moves on with the sound pulled, as a device would pull it, in real time.
    const auto patience = std::chrono::steady_clock::now() + 60s;
    while (mixer->source_count() == 0 && std::chrono::steady_clock::now() < patience) std::this_thread::sleep_for(1ms);
    ASSERT_GT(mixer->source_count(), 0U) << "the pump placed no sound before the playhead came to its frame";
    std::vector<float> all;
    testing::on_device_thread([&] {
      std::vector<float> block(2 * kRate / 100);
      for (int i = 0; i < 60; ++i) {
        const double pulled = static_cast<double>(all.size()) / 2.0 / kRate;
        counter->store(kRegionIn + static_cast<std::int64_t>(pulled * kFps));
        std::this_thread::sleep_for(10ms);
        mixer->mix(block);
        all.insert(all.end(), block.begin(), block.end());
      }
    });
    stop_all_audio(sources);

    // The first sound is the region's start, and from there the sound goes on without a gap.
    std::size_t first = 0;
    while (first < all.size() / 2 && all[2 * first + 1] == 0.0F) ++first;
    ASSERT_LT(first + kRate / 4, all.size() / 2) << "no sound came in the first third of the pass";
    EXPECT_LT(first, kRate / 50) << "the sound came " << 1000.0 * static_cast<double>(first) / kRate
                                 << " ms after the playhead showed its frame";
    const double starts_at = 4.0 * static_cast<double>(all[2 * (first + 64) + 1]) - 64.0 / kRate;
    EXPECT_NEAR(starts_at, kRegionInSeconds, 0.05) << "the sound started at " << starts_at << " s of the file";
    std::size_t silent = 0;
    for (std::size_t i = first; i < all.size() / 2; ++i) silent += all[2 * i + 1] == 0.0F ? 1 : 0;
    EXPECT_LT(silent, kRate / 50) << "the sound fell silent for " << 1000.0 * static_cast<double>(silent) / kRate
                                  << " ms of the pulled pass after it started";
  }
}

}  // namespace
}  // namespace velto::audio
