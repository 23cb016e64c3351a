/*
 * Adapts the audio pump machinery to the engine's playback interface. sync unwraps the engine's
 * type-erased handles into a table of pumps. It hands that table to sync_audio with a context
 * built from the request, then wraps each pump still in the table into a fresh handle. analyse
 * forwards to analyse_audio_window with a cache owned by the object and copies the measured fields
 * into the engine's result type.
 */
#include "rework/engine_audio/engine_audio.h"

#include <utility>

#include "rework/audio_analysis/analyse_audio_window.h"
#include "rework/audio_output/sync_audio.h"

namespace velto::audio {

namespace {

// The engine's stop handle around one pump's handle: dropping it stops the pump.
class PumpHandle final : public engine::AudioSourceHandle {
 public:
  explicit PumpHandle(RunningPump pump) : pump_(std::move(pump)) {}
  // Leaves this handle holding a moved-from pump; sync drops it straight after, when it clears the
  // engine's table.
  RunningPump take() { return std::move(pump_); }

 private:
  RunningPump pump_;
};

class EngineAudio final : public engine::AudioPlayback {
 public:
  explicit EngineAudio(std::shared_ptr<AudioMixer> mixer) : mixer_(std::move(mixer)) {}

  void sync(engine::AudioSources& sources, const engine::AudioSyncRequest& request) override {
    // The pump table keyed like the engine's: move the engine's entries in, sync, move them back.
    AudioSources pumps;
    for (auto& [clip_id, handle] : sources) {
      // A handle of any other type is not carried over and is destroyed by the clear below.
      if (auto* pump = dynamic_cast<PumpHandle*>(handle.get())) pumps.emplace(clip_id, pump->take());
    }
    sources.clear();
    const AudioSyncContext context{mixer_, request.volume, request.current_frame, request.fps, request.end_frame};
    sync_audio(pumps, context, request.assets, request.timelines, request.frame, request.audio_track_states);
    // Every entry left in the pump table after sync_audio goes back under the same clip id, each
    // in a new handle.
    for (auto& [clip_id, handle] : pumps) sources.emplace(clip_id, std::make_unique<PumpHandle>(std::move(handle)));
  }

  std::optional<Result<engine::AudioAnalysis>> analyse(const engine::TrackAudioSource& source) override {
    auto measured = analyse_audio_window(analyses_, source.track_id, source.asset_id, source.path, source.seconds);
    // A failed measurement becomes a failed Result, so the returned optional is engaged on both
    // paths.
    if (!measured) return Result<engine::AudioAnalysis>(fail(measured.error()));
    engine::AudioAnalysis analysis;
    analysis.level = measured->level;
    analysis.transient = measured->transient;
    analysis.spectrum = measured->spectrum;
    analysis.waveform = measured->waveform;
    return Result<engine::AudioAnalysis>(analysis);
  }

 private:
  std::shared_ptr<AudioMixer> mixer_;
  // Passed by reference to every analyse call, so its entries persist across calls for as long as
  // this object lives.
  AudioAnalysisMap analyses_;
};

}  // namespace

std::shared_ptr<engine::AudioPlayback> make_engine_audio(std::shared_ptr<AudioMixer> mixer) {
  return std::make_shared<EngineAudio>(std::move(mixer));
}

}  // namespace velto::audio
