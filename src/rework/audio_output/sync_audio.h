#pragma once
// The audio side of timeline playback: which audio clips of the first timeline sound at a frame,
// and the table of running pumps that the frame loop keeps in step with it.
//
// These work on the model's records and std types only, so the frame loop can call them through
// its own audio interface. Threads: the frame loop's task; the table belongs to that task.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/media_pool.h"
#include "model/timeline.h"
#include "model/track_ui_state.h"
#include "rework/audio_output/audio_pump.h"

namespace velto::audio {

// Owns a pump's stop flag; dropping it (one entry or the whole table) stops the pump.
class PumpStopHandle {
 public:
  explicit PumpStopHandle(StopFlag flag) : flag_(std::move(flag)) {}
  ~PumpStopHandle() { stop(); }
  PumpStopHandle(PumpStopHandle&&) noexcept = default;
  PumpStopHandle& operator=(PumpStopHandle&& other) noexcept {
    if (this != &other) {
      stop();
      flag_ = std::move(other.flag_);
    }
    return *this;
  }
  PumpStopHandle(const PumpStopHandle&) = delete;
  PumpStopHandle& operator=(const PumpStopHandle&) = delete;

  void stop() {
    if (flag_) flag_->exchange(true);
  }

 private:
  StopFlag flag_;
};

// A running pump: its stop handle and what it was started to play.
struct RunningPump {
  PumpStopHandle stop;
  std::string path;
  double start_seconds = 0.0;  // the file time due at start_frame
  std::int64_t start_frame = 0;
  double speed = 1.0;
  double volume = 1.0;
  double frame_rate = 30.0;
  SoundEnd end;  // where its sound ends in the file, moved by sync_audio when it changes
};

// Clip id to that clip's running pump.
using AudioSources = std::map<std::string, RunningPump>;

// One clip that sounds at a frame.
struct SoundingClip {
  std::string clip_id;
  std::string path;
  double start_seconds = 0.0;  // where in the file the sound is at that frame
  double speed = 1.0;
  double end_seconds = 0.0;  // where in the file its sound ends: the out point, or the playback's end

  bool operator==(const SoundingClip&) const = default;
};

// The audio clips of the first timeline that sound at `frame`, in track order (video tracks, then
// audio tracks). A track sounds when the states map is empty, or (with some audio track soloed) it
// is soloed, or (without) it has no state or is not muted. A clip sounds at
// 0 <= frame - startFrame < round(outPoint - inPoint); its asset is the first of the pool whose
// hash or id equals the clip's assetId, and without a path there is no sound. Its sound ends at
// its out point, or at `end_frame` (where playback stops or wraps) when that comes first.
std::vector<SoundingClip> sounding_clips(const std::vector<model::MediaAsset>& assets,
                                         const std::vector<model::Timeline>& timelines, std::int64_t frame,
                                         const model::AudioTrackUiStates& states,
                                         std::optional<std::int64_t> end_frame = std::nullopt);

struct AudioSyncContext {
  std::shared_ptr<AudioMixer> mixer;
  double volume = 1.0;
  FrameCounter counter;     // the playhead the pumps pace by
  double frame_rate = 30.0; // of the counter
  // The frame at which playback stops or wraps (a loop region's end): no sound is heard from it on.
  std::optional<std::int64_t> end_frame;
};

// Makes `sources` match the clips that sound at `frame`: stops the pumps of clips that no longer
// sound and starts one (from `frame`) for each sounding clip without one. A clip whose pump plays
// another sound than the clip now asks for at `frame` (another file, another place in it for the
// same frame, another speed, volume or rate) gets a new pump; one whose sound is unchanged keeps
// its pump (its end moved when the clip's end changed). A pump that cannot be started is reported
// on standard error and that clip stays silent.
void sync_audio(AudioSources& sources, const AudioSyncContext& context,
                const std::vector<model::MediaAsset>& assets, const std::vector<model::Timeline>& timelines,
                std::int64_t frame, const model::AudioTrackUiStates& states);

// Stops every pump of the table and empties it.
void stop_all_audio(AudioSources& sources);

}  // namespace velto::audio
