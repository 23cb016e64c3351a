/*
 * Applies each page command to EngineState while the engine lock is held. The transport commands
 * write the playhead, the playing flag or the loop settings, then restart. The state pushes
 * replace one whole piece of pushed state, drop what it made stale, then restart the engine.
 * Pushes that leave the picture alone use restart_engine_keeping_picture, so a playing frame loop
 * goes on.
 */
#include "rework/engine/engine_commands.h"

#include <utility>

namespace velto::engine {

namespace {

// For the pushes that make cached frames stale: the old tasks stop before the GPU cache empties.
void take_tasks_and_clear_gpu_cache(EngineState& engine) {
  (void)engine.take_engine_tasks();
  // The sequence that take_engine_tasks returns is thrown away, because the restart that follows
  // takes its own.
  engine.clear_cached_frames();
}

}  // namespace

void seek_to(EngineState& engine, std::int64_t frame) {
  // Reclaimed before either path, so the next drawing replaces a media-page source frame whether
  // the handed-over loop or a new generation draws it.
  engine.shared()->gpu->reclaim_screen();
  // A paused frame loop still on its way to the latest frame goes on to this one.
  if (engine.hand_seek_to_frame_loop(frame > 0 ? frame : 0)) return;
  // Reached only when no loop took the seek. Storing retires the running tasks and marks a jump,
  // so their decodes give up. For example, seek_to(-5) stores 0.
  engine.store_current_frame(frame > 0 ? frame : 0);
  engine.stop_playback_clock();
  engine.restart_engine();
}

void start_playback(EngineState& engine) {
  engine.shared()->gpu->reclaim_screen();
  // set_playing retires the running tasks first, so an old loop's clear_playing act cannot
  // overwrite the new flag before the restart.
  engine.set_playing(true);
  engine.stop_playback_clock();
  engine.restart_engine();
}

void stop_playback(EngineState& engine) {
  engine.set_playing(false);
  engine.stop_playback_clock();
  engine.restart_engine();
}

void set_loop_enabled(EngineState& engine, bool enabled) {
  engine.loop_enabled = enabled;
  engine.restart_engine();
}

void set_loop_region(EngineState& engine, std::optional<model::LoopRegion> region) {
  engine.loop_region = region;
  engine.restart_engine();
}

void update_project(EngineState& engine, model::Project project) {
  engine.project = std::move(project);
  engine.restart_engine_keeping_picture();
}

void update_library(EngineState& engine, model::Library library) {
  engine.library = std::move(library);
  engine.restart_engine_keeping_picture();
}

void update_media_pool(EngineState& engine, model::MediaPool pool) {
  engine.media_pool = std::move(pool);
  // Pruned against the new pool, so decoders of assets that are gone are closed before the new
  // generation starts.
  engine.prune_decoders();
  take_tasks_and_clear_gpu_cache(engine);
  engine.clear_frame_cache();
  // Without this, a clip whose drawn state still matched would keep a visual made from the old
  // pool's asset.
  engine.clear_drawn_clips();
  engine.restart_engine();
}

void update_node_graphs(EngineState& engine, std::vector<model::NodeGraph> graphs) {
  engine.node_graphs = std::move(graphs);
  take_tasks_and_clear_gpu_cache(engine);
  engine.restart_engine();
}

void update_timelines(EngineState& engine, std::vector<model::Timeline> timelines) {
  engine.timelines = std::move(timelines);
  // Clamped before the restart, so the new generation starts inside the shorter timeline. For
  // example, with an end of 100, frame 120 becomes 99.
  engine.clamp_current_frame_to_end();
  engine.prune_decoders();
  take_tasks_and_clear_gpu_cache(engine);
  engine.restart_engine();
}

void update_video_track_ui_state(EngineState& engine, model::VideoTrackUiStates states) {
  engine.video_track_states = std::move(states);
  take_tasks_and_clear_gpu_cache(engine);
  engine.restart_engine();
}

void update_audio_track_ui_state(EngineState& engine, model::AudioTrackUiStates states) {
  engine.audio_track_states = std::move(states);
  engine.restart_engine_keeping_picture();
}

// Nothing is restarted: the running tasks go on under the new budget.
void update_frame_cache_budget(EngineState& engine, std::uint32_t mb) { engine.set_frame_cache_budget(mb); }

}  // namespace velto::engine
