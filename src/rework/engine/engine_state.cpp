/*
 * Holds the pushed state and starts each generation of engine tasks. take_engine_tasks raises the
 * sequence numbers under generation_mutex and clears both hand-overs, then aborts the frame loop
 * and the cache warmer. restart_engine builds a Generation from a snapshot and spawns both tasks
 * on it. The hand-over methods let a running loop go on under a new payload sequence instead of
 * restarting. Writes of the playhead and the playing flag first retire the running tasks, so none
 * of their acts land afterwards.
 */
#include "rework/engine/engine_state.h"

#include <set>
#include <utility>

#include "rework/engine/cache_warmer.h"
#include "rework/engine/clip_sources.h"
#include "rework/engine/frame_loop.h"
#include "rework/engine/timeline_eval.h"

namespace velto {

// The shared object is made once here. Tasks and blocking jobs hold it by their own reference
// count.
EngineState::EngineState(Runtime& runtime, EventSink& events, std::shared_ptr<engine::AudioPlayback> audio,
                         std::shared_ptr<engine::EngineGpu> gpu)
    : shared_(std::make_shared<engine::EngineShared>(runtime, events, std::move(audio), std::move(gpu))) {}

std::uint64_t EngineState::take_engine_tasks() {
  // The number moves on before the aborts land, so a task woken by its abort sees that its
  // generation is over and ends quietly.
  std::uint64_t sequence = 0;
  {
    std::lock_guard lock(shared_->generation_mutex);
    // fetch_add returns the old value, so with sequence 7 both numbers become 8, and every
    // generation below 8 has moved_on.
    sequence = shared_->sequence.fetch_add(1) + 1;
    shared_->current_since.store(sequence);
    // Cleared, so their generation is 0 and neither hand-over path can find a loop of the old
    // generation.
    shared_->playing_loop = {};
    shared_->seeking_loop = {};
  }
  // std::exchange leaves the handle empty, so a second call aborts nothing.
  if (TaskHandle loop = std::exchange(frame_loop_task_, {})) loop.abort();
  if (TaskHandle warmer = std::exchange(warmer_task_, {})) warmer.abort();
  return sequence;
}

void EngineState::restart_engine() {
  engine::Generation generation;
  generation.sequence = take_engine_tasks();
  // Read after the tasks were taken, so this is what the last act that landed stored.
  generation.start_frame = shared_->current_frame->load();
  generation.start_playing = shared_->is_playing.load();
  generation.snapshot = std::make_shared<const engine::EngineSnapshot>(
      engine::EngineSnapshot{media_pool.assets, media_pool.folders, timelines, node_graphs});
  generation.loop_enabled = loop_enabled;
  generation.loop_region = loop_region;
  // Worked out after the loop fields are set, since fills_a_region reads the generation.
  generation.fills_region = engine::fills_a_region(generation);
  generation.volume = volume;
  generation.speed = speed;
  generation.video_track_states = video_track_states;
  generation.audio_track_states = audio_track_states;
  // The frame loop gets a copy; the warmer below gets the moved generation, so this spawn must
  // come first.
  frame_loop_task_ = shared_->runtime.spawn([shared = shared_, generation]() -> asio::awaitable<void> {
    co_await engine::frame_loop(shared, generation);
  });
  warmer_task_ = shared_->runtime.spawn([shared = shared_, generation = std::move(generation)]() -> asio::awaitable<void> {
    co_await engine::warm_frame_cache(shared, generation);
  });
}

void EngineState::restart_engine_keeping_picture() {
  {
    std::lock_guard lock(shared_->generation_mutex);
    engine::EngineShared::LoopHandOver& loop = shared_->playing_loop;
    // Only a loop still open (not stopped at the end) whose generation is current can take the
    // change.
    if (loop.open && !shared_->moved_on(loop.generation)) {
      // Only sequence is raised, not current_since, so the loop's acts still land and its frames
      // carry the new number.
      loop.payload_sequence = shared_->sequence.fetch_add(1) + 1;
      loop.audio_track_states = audio_track_states;
      return;
    }
  }
  restart_engine();
}

void EngineState::stop_playback_clock() {
  std::lock_guard lock(shared_->generation_mutex);
  shared_->clock.running = false;
}

bool EngineState::hand_seek_to_frame_loop(std::int64_t frame) {
  std::lock_guard lock(shared_->generation_mutex);
  engine::EngineShared::SeekHandOver& loop = shared_->seeking_loop;
  // A generation of 0 means no loop is waiting for its first frame.
  if (loop.generation == 0 || shared_->moved_on(loop.generation)) return false;
  loop.target = frame;
  ++loop.seeks;
  loop.payload_sequence = shared_->sequence.fetch_add(1) + 1;
  // The playhead is stored here because no restart follows, and current_since is untouched so the
  // loop keeps acting.
  shared_->current_frame->exchange(frame);
  return true;
}

void EngineState::prune_decoders() {
  std::set<engine::DecoderKey> keep;
  // With no timelines, keep stays empty and every decoder is dropped.
  if (!timelines.empty()) {
    const model::Timeline& timeline = timelines.front();
    for (const auto* tracks : {&timeline.video_track, &timeline.audio_track}) {
      for (const model::TimelineTrack& track : *tracks) {
        for (const model::Clip& clip : track.clips) {
          // Only video and image clips use decoders, and a clip naming an unknown asset keeps
          // none.
          if (clip.kind != model::ClipKind::Video && clip.kind != model::ClipKind::Image) continue;
          if (const auto* asset = engine::find_asset(media_pool.assets, model::clip_base(clip).asset_id)) {
            // Keyed by track, so the same asset on two tracks keeps two decoders.
            keep.emplace(track.id, asset->id);
          }
        }
      }
    }
  }
  std::vector<std::shared_ptr<engine::DecoderEntry>> dropped;
  // Both maps are pruned against the same set, since the warmer holds its own decoders of the same
  // pairs.
  for (engine::DecoderMap* map : {&shared_->decoders, &shared_->warmer_decoders}) {
    std::lock_guard lock(map->mutex);
    auto& entries = map->entries;
    for (auto it = entries.begin(); it != entries.end();) {
      if (keep.contains(it->first)) {
        ++it;
      } else {
        // Moved out, so the map's reference ends when `dropped` is destroyed; a job still holding
        // the entry keeps it alive.
        dropped.push_back(std::move(it->second));
        it = entries.erase(it);
      }
    }
  }
  // Closed here, outside the maps' locks.
}

void EngineState::set_frame_cache_budget(std::uint32_t mb) { shared_->frame_cache.set_budget_mb(mb); }

void EngineState::clear_frame_cache() { shared_->frame_cache.clear(); }

void EngineState::clear_drawn_clips() {
  std::lock_guard lock(shared_->drawn_clips.mutex);
  shared_->drawn_clips.clips.clear();
}

void EngineState::clear_cached_frames() { shared_->gpu->clear_cached_frames(); }

std::int64_t EngineState::current_frame() const { return shared_->current_frame->load(); }

void EngineState::retire_running_tasks() {
  // One above every number issued, so every running generation has moved_on. Sequence itself is
  // unchanged. For example, sequence 8 makes current_since 9.
  shared_->current_since.store(shared_->sequence.load() + 1);
}

void EngineState::store_current_frame(std::int64_t frame) {
  std::lock_guard lock(shared_->generation_mutex);
  retire_running_tasks();
  // With jumped_since set, decode_cancelled is true for every earlier generation, except for the
  // unshown picture's decodes.
  shared_->jumped_since.store(shared_->current_since.load());
  shared_->current_frame->exchange(frame);
}

void EngineState::clamp_current_frame_to_end() {
  const std::int64_t end = engine::timeline_end_frame(timelines);
  std::lock_guard lock(shared_->generation_mutex);
  // For example, with an end of 50, frame 50 becomes 49, while frame 49 is left alone with no jump
  // marked.
  if (end >= 1 && shared_->current_frame->load() >= end) {
    retire_running_tasks();
    shared_->jumped_since.store(shared_->current_since.load());
    shared_->current_frame->exchange(end - 1);
  }
}

bool EngineState::is_playing() const { return shared_->is_playing.load(); }

void EngineState::set_playing(bool playing) {
  std::lock_guard lock(shared_->generation_mutex);
  retire_running_tasks();
  shared_->is_playing.exchange(playing);
}

std::uint64_t EngineState::sequence() const { return shared_->sequence.load(); }

}  // namespace velto
