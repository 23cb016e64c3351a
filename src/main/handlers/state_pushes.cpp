// The state pushes and the frame-cache budget. Each push holds the engine lock (in the order the
// page sent them), replaces one field of EngineState, empties what it makes stale and restarts
// the engine. update_frame_cache_budget sets the GPU budget before it waits for the lock, so the
// GPU side changes at once even while another command holds it.

#include <utility>

#include "main/handlers/engine_place.h"
#include "main/handlers/handler_context.h"
#include "rework/engine/engine_commands.h"
#include "webgpu/gpu_state.h"

namespace velto {

namespace {

// A push handler: moves the pushed value into `apply` under the engine lock.
template <class Args, class Field, class Apply>
auto push_handler(Field Args::*field, Apply apply) {
  return [field, apply](ProgramHandlers::Engine place, Args args) {
    return with_engine(std::move(place), [value = std::move(args.*field), apply](EngineState& e) mutable {
      apply(e, std::move(value));
    });
  };
}

}  // namespace

void install_state_push_handlers(ProgramHandlers& h, const HandlerContext&) {
  using E = ProgramHandlers::Engine;
  using G = ProgramHandlers::Gpu;
  h.update_frame_cache_budget = [](G gpu, E place, model::UpdateFrameCacheBudgetArgs args) {
    gpu->set_gpu_cache_budget(args.mb);
    return with_engine(std::move(place), [mb = args.mb](EngineState& e) { engine::update_frame_cache_budget(e, mb); });
  };
  h.update_project = push_handler(&model::UpdateProjectArgs::project, engine::update_project);
  h.update_library = push_handler(&model::UpdateLibraryArgs::library, engine::update_library);
  h.update_media_pool = push_handler(&model::UpdateMediaPoolArgs::media_pool, engine::update_media_pool);
  h.update_timelines = push_handler(&model::UpdateTimelinesArgs::timelines, engine::update_timelines);
  h.update_node_graphs = push_handler(&model::UpdateNodeGraphsArgs::node_graphs, engine::update_node_graphs);
  h.update_video_track_ui_state =
      push_handler(&model::UpdateVideoTrackUiStateArgs::states, engine::update_video_track_ui_state);
  h.update_audio_track_ui_state =
      push_handler(&model::UpdateAudioTrackUiStateArgs::states, engine::update_audio_track_ui_state);
}

}  // namespace velto
