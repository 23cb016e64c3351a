#pragma once
// The bodies of the engine commands, run while the caller holds the engine lock: each changes
// EngineState, empties what the change makes stale, and restarts the engine (except the budget,
// which neither aborts nor restarts anything).
//
//   push                          prune   take tasks  GPU cache  CPU cache  drawn clips  sequence
//   project, library, audio UI    -       -           -          -          -            +1
//   media pool                    yes     yes         cleared    cleared    emptied      +2
//   node graphs, video track UI   -       yes         cleared    -          -            +2
//   timelines (clamps the frame)  yes     yes         cleared    -          -            +2
//
// The project, the library (kept, not read by the engine) and the audio track states change nothing
// the picture shows: while a frame loop plays, it goes on under the raised number, with the new
// audio track states (EngineState::restart_engine_keeping_picture). Seeks and
// the transport's start and stop give the next playing generation a clock of its own; every other
// restart while playing goes on from the frame shown last, on the clock that was running.

#include <cstdint>
#include <optional>
#include <vector>

#include "model/library.h"
#include "model/loop_region.h"
#include "model/media_pool.h"
#include "model/node_graph.h"
#include "model/project.h"
#include "model/timeline.h"
#include "model/track_ui_state.h"
#include "rework/engine/engine_state.h"

namespace velto::engine {

// Transport.
void seek_to(EngineState& engine, std::int64_t frame);  // below 0 becomes 0
void start_playback(EngineState& engine);
void stop_playback(EngineState& engine);
void set_loop_enabled(EngineState& engine, bool enabled);
void set_loop_region(EngineState& engine, std::optional<model::LoopRegion> region);

// State pushes.
void update_project(EngineState& engine, model::Project project);
void update_library(EngineState& engine, model::Library library);
void update_media_pool(EngineState& engine, model::MediaPool pool);
void update_node_graphs(EngineState& engine, std::vector<model::NodeGraph> graphs);
void update_timelines(EngineState& engine, std::vector<model::Timeline> timelines);
void update_video_track_ui_state(EngineState& engine, model::VideoTrackUiStates states);
void update_audio_track_ui_state(EngineState& engine, model::AudioTrackUiStates states);
// The CPU side of the budget (the GPU side is set before the engine lock is taken).
void update_frame_cache_budget(EngineState& engine, std::uint32_t mb);

}  // namespace velto::engine
