#pragma once
// What the program's command handlers are built with. Each group of handlers lives in its own
// file under handlers/ and fills its part of the table.

#include "main/command_handlers.h"
#include "base/event_sink.h"
#include "base/main_thread.h"
#include "main/program_states.h"
#include "runtime/runtime.h"

namespace velto {

using ProgramHandlers = CommandHandlers<ProgramStates>;

struct HandlerContext {
  Runtime& runtime;
  EventSink& events;
  MainThread& main_thread;
};

// wait_for_backend_ready (readiness.cpp)
void install_readiness_handlers(ProgramHandlers& handlers, const HandlerContext& context);
// seek_to, start_playback, stop_playback, set_loop_enabled, set_loop_region (transport.cpp)
void install_transport_handlers(ProgramHandlers& handlers, const HandlerContext& context);
// import_paths, generate_thumbnail, recompile_node_graph, set_project_size, clear_preview,
// set_preview_rect, debug_has_clip_texture (media_surface.cpp)
void install_media_surface_handlers(ProgramHandlers& handlers, const HandlerContext& context);
// the seven state pushes and update_frame_cache_budget (state_pushes.cpp)
void install_state_push_handlers(ProgramHandlers& handlers, const HandlerContext& context);
// preview_seek, preview_play, preview_pause (preview.cpp)
void install_preview_handlers(ProgramHandlers& handlers, const HandlerContext& context);

ProgramHandlers program_handlers(const HandlerContext& context);

}  // namespace velto
