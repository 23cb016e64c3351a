/*
 * Keeps one audio pump running for each clip that sounds at a frame. sounding_clips() works out,
 * from the first timeline, which audio clips sound at the frame, from which file time and up to
 * which; sync_audio() then keeps each running pump that still plays what its clip asks for (moving
 * only where its sound ends), drops the others, and starts a pump for each clip left without one.
 * `sources` is keyed by clip id, and each RunningPump records what its pump was started with so
 * that plays() can compare.
 */
#include "rework/audio_output/sync_audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <variant>

#include "model/clip.h"
#include "rework/video/saturate.h"

namespace velto::audio {

namespace {

// No states: every track sounds. With any solo track, only solo tracks sound; otherwise every
// track but the muted ones, and a track with no state counts as not muted.
bool track_sounds(const std::string& id, const model::AudioTrackUiStates& states, bool solo) {
  if (states.empty()) return true;
  const auto found = states.find(id);
  if (solo) return found != states.end() && found->second.solo;
  return found == states.end() || !found->second.muted;
}

const model::MediaAsset* asset_for(const std::vector<model::MediaAsset>& assets, const std::string& asset_id) {
  for (const model::MediaAsset& asset : assets) {
    // The first asset, in order, whose hash or id is the clip's asset id.
    if ((asset.hash && *asset.hash == asset_id) || asset.id == asset_id) return &asset;
  }
  return nullptr;
}

// Whether the pump plays what `clip` asks for at `frame`: the same file at the same speed, volume
// and rate, and the file time it has due at `frame` is the clip's (within a microsecond, as the
// two are worked out from different frames).
bool plays(const RunningPump& pump, const SoundingClip& clip, const AudioSyncContext& context, std::int64_t frame) {
  if (pump.path != clip.path || pump.speed != clip.speed || pump.volume != context.volume ||
      pump.frame_rate != context.frame_rate) {
    return false;
  }
  // Example: a pump started at frame 100 at 2.0 s, 25 fps, speed 1, has 3.0 s due at frame 125; a
  // clip asking for 3.0 s there is the same sound.
  const double frames = static_cast<double>(frame) - static_cast<double>(pump.start_frame);
  const double due = pump.start_seconds + frames / std::max(pump.frame_rate, 1.0) * std::max(pump.speed, 0.0001);
  return std::abs(due - clip.start_seconds) < 1e-6;
}

}  // namespace

std::vector<SoundingClip> sounding_clips(const std::vector<model::MediaAsset>& assets,
                                         const std::vector<model::Timeline>& timelines, std::int64_t frame,
                                         const model::AudioTrackUiStates& states,
                                         std::optional<std::int64_t> end_frame) {
  std::vector<SoundingClip> wanted;
  if (timelines.empty()) return wanted;
  const model::Timeline& timeline = timelines.front();
  // Solo is looked for on the audio tracks only, though the audio clips on video tracks are
  // filtered by it too.
  const bool solo = std::any_of(timeline.audio_track.begin(), timeline.audio_track.end(), [&](const auto& track) {
    const auto found = states.find(track.id);
    return found != states.end() && found->second.solo;
  });
  const double fps = std::max(timeline.fps, 1.0);
  for (const auto* tracks : {&timeline.video_track, &timeline.audio_track}) {
    for (const model::TimelineTrack& track : *tracks) {
      if (!track_sounds(track.id, states, solo)) continue;
      for (const model::Clip& clip : track.clips) {
        if (clip.kind != model::ClipKind::Audio) continue;
        const auto& audio = std::get<model::AudioClip>(clip.record);
        // A difference beyond the 64-bit range is before the start or past any length.
        std::int64_t local = 0;
        if (__builtin_sub_overflow(frame, audio.start_frame, &local)) continue;
        // The in and out points are in frames; the length is their rounded difference.
        const std::int64_t length = media::round_saturating_i64(audio.base.out_point - audio.base.in_point);
        if (local < 0 || local >= length) continue;
        const model::MediaAsset* asset = asset_for(assets, audio.base.asset_id);
        if (asset == nullptr || !asset->path) continue;
        const double start_seconds = (static_cast<double>(local) + audio.base.in_point) / fps;
        // The sound ends at the out point, and with the last frame the clip sounds at (its length
        // is rounded), or where playback stops or wraps when that comes first.
        double end_seconds = std::min(audio.base.out_point, static_cast<double>(length) + audio.base.in_point) / fps;
        // Example: at frame 100 with end_frame 110 and 25 fps, a clip starting at 4.0 s ends by
        // 4.4 s.
        if (end_frame) {
          const double frames_left = static_cast<double>(*end_frame) - static_cast<double>(frame);
          end_seconds = std::min(end_seconds, start_seconds + frames_left / fps);
        }
        // The speed is always 1.
        wanted.push_back(SoundingClip{audio.base.id, *asset->path, start_seconds, 1.0, end_seconds});
      }
    }
  }
  return wanted;
}

void sync_audio(AudioSources& sources, const AudioSyncContext& context,
                const std::vector<model::MediaAsset>& assets, const std::vector<model::Timeline>& timelines,
                std::int64_t frame, const model::AudioTrackUiStates& states) {
  const std::vector<SoundingClip> wanted = sounding_clips(assets, timelines, frame, states, context.end_frame);
  std::set<std::string> wanted_ids;
  for (const SoundingClip& clip : wanted) wanted_ids.insert(clip.clip_id);
  // Pumps of clips that no longer sound are dropped first.
  std::erase_if(sources, [&](const auto& entry) { return !wanted_ids.contains(entry.first); });
  for (const SoundingClip& clip : wanted) {
    if (auto running = sources.find(clip.clip_id); running != sources.end()) {
      if (plays(running->second, clip, context, frame)) {
        // Same sound: only its end may have moved, stored where the running pump reads it.
        running->second.end->store(clip.end_seconds, std::memory_order_relaxed);
        continue;
      }
      // Otherwise the old pump is dropped and a new one started from the clip's start time.
      sources.erase(running);
    }
    auto end = std::make_shared<std::atomic<double>>(clip.end_seconds);
    Result<StopFlag> started = start_audio_pump(PumpParams{context.mixer, clip.path, clip.start_seconds,
                                                           context.volume, context.counter, frame,
                                                           context.frame_rate, clip.speed},
                                                end);
    // A pump that failed to start is not recorded, so the next call tries that clip again.
    if (!started) {
      std::fprintf(stderr, "audio pump: %s for %s\n", started.error().c_str(), clip.path.c_str());
      continue;
    }
    sources.emplace(clip.clip_id, RunningPump{PumpStopHandle(std::move(*started)), clip.path, clip.start_seconds,
                                              frame, clip.speed, context.volume, context.frame_rate, std::move(end)});
  }
}

// Drops every entry, each pump's stop handle with it.
void stop_all_audio(AudioSources& sources) { sources.clear(); }

}  // namespace velto::audio
