#pragma once
// What the engine's frame loop and clip preparation ask of audio: keeping the sounding clips'
// sources in step with the playhead, stopping them, and analysing a track's sound at a moment for
// the node graphs' audio inputs. The audio output implements it; until a device opens (or in
// builds without one) the device-less stand-in below accepts every call and plays nothing.
//
// Plain model and standard types only: no audio library appears here.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "model/media_pool.h"
#include "model/timeline.h"
#include "model/track_ui_state.h"

namespace velto::engine {

// One playing source's stop handle: dropping it raises the source's stop flag.
class AudioSourceHandle {
 public:
  virtual ~AudioSourceHandle() = default;
};

// The sources of playback, by clip id (EngineShared::sound, kept by the playing frame loops).
// Dropping an entry, or the table, stops those sources.
using AudioSources = std::map<std::string, std::unique_ptr<AudioSourceHandle>>;

// What sync_audio sees of the engine at one frame. The references stay valid for the call.
struct AudioSyncRequest {
  const std::vector<model::MediaAsset>& assets;
  const std::vector<model::Timeline>& timelines;
  const model::AudioTrackUiStates& audio_track_states;
  std::int64_t frame = 0;
  double volume = 0.8;
  double fps = 30.0;
  // The playhead the frame loop keeps; sources pace themselves by it.
  std::shared_ptr<const std::atomic<std::int64_t>> current_frame;
  // The frame at which playback stops or wraps (the timeline's end, a loop region's end): no sound
  // is heard from it on, even while the picture has not come there.
  std::optional<std::int64_t> end_frame;
};

// A track's sound around one moment, every value in [0, 1].
struct AudioAnalysis {
  float level = 0.0F;
  float transient = 0.0F;
  std::array<float, 64> spectrum{};
  std::array<float, 256> waveform{};
};

// The moment of a file to analyse: the clip active on the track at the frame being drawn.
struct TrackAudioSource {
  std::string track_id;
  std::string asset_id;
  std::string path;
  double seconds = 0.0;
};

class AudioPlayback {
 public:
  virtual ~AudioPlayback() = default;

  // Starts, keeps and stops the sources of `sources` so that exactly the clips sounding at the
  // request's frame play; a source whose clip now asks for another sound at that frame (another
  // file or place in it) is replaced, one whose sound is unchanged plays on. Called on the frame
  // loop's task; must not block for long.
  virtual void sync(AudioSources& sources, const AudioSyncRequest& request) = 0;
  // Stops every source of the table and empties it.
  virtual void stop_all(AudioSources& sources) { sources.clear(); }
  // Blocking (decodes and transforms): the engine runs it on the blocking pool, from the frame
  // loop of any generation. The implementation keeps the analysis cache that these calls share
  // (it outlives restarts and is never emptied by them). nullopt when there is no analysis to give
  // and nothing to report; an error text when it failed.
  virtual std::optional<Result<AudioAnalysis>> analyse(const TrackAudioSource& source) = 0;
};

// Plays nothing and analyses nothing.
class SilentAudioPlayback final : public AudioPlayback {
 public:
  void sync(AudioSources&, const AudioSyncRequest&) override {}
  std::optional<Result<AudioAnalysis>> analyse(const TrackAudioSource&) override { return std::nullopt; }
};

}  // namespace velto::engine
