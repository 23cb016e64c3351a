// The state pushes and the frame-cache budget. update_frame_cache_budget sets the GPU budget
// before it acquires its engine place; the others acquire the place first.
// NOT AVAILABLE YET: they arrive with the engine (EngineState, restart_engine) and GpuState.

#include "main/handlers/handler_context.h"
#include "main/handlers/not_available.h"

namespace velto {

void install_state_push_handlers(ProgramHandlers& h, const HandlerContext&) {
  using E = ProgramHandlers::Engine;
  using G = ProgramHandlers::Gpu;
  h.update_frame_cache_budget =
      not_available_task<G, E, args::UpdateFrameCacheBudgetArgs>("update_frame_cache_budget");
  h.update_project = not_available_task<E, args::UpdateProjectArgs>("update_project");
  h.update_library = not_available_task<E, args::UpdateLibraryArgs>("update_library");
  h.update_media_pool = not_available_task<E, args::UpdateMediaPoolArgs>("update_media_pool");
  h.update_timelines = not_available_task<E, args::UpdateTimelinesArgs>("update_timelines");
  h.update_node_graphs = not_available_task<E, args::UpdateNodeGraphsArgs>("update_node_graphs");
  h.update_video_track_ui_state =
      not_available_task<E, args::UpdateVideoTrackUiStateArgs>("update_video_track_ui_state");
  h.update_audio_track_ui_state =
      not_available_task<E, args::UpdateAudioTrackUiStateArgs>("update_audio_track_ui_state");
}

}  // namespace velto
