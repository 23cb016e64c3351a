// import_paths, generate_thumbnail and recompile_node_graph run one job on the blocking pool
// (context.runtime.run_blocking) and answer its result; a job that does not complete answers
// task_failure_rejection(command, description). The four surface commands run on the main thread.
// NOT AVAILABLE YET: they arrive with media import, thumbnails and GpuState.

#include "main/handlers/handler_context.h"
#include "main/handlers/node_graph_compile.h"
#include "main/handlers/not_available.h"

namespace velto {

void install_media_surface_handlers(ProgramHandlers& h, const HandlerContext& context) {
  using G = ProgramHandlers::Gpu;
  h.import_paths = not_available_task<model::ImportPathsArgs>("import_paths");
  h.generate_thumbnail = not_available_task<model::GenerateThumbnailArgs>("generate_thumbnail");
  h.recompile_node_graph = recompile_node_graph_handler(context.runtime);
  h.set_project_size = not_available_now<G, model::SetProjectSizeArgs>("set_project_size");
  h.clear_preview = not_available_now<G>("clear_preview");
  h.set_preview_rect = not_available_now<G, model::SetPreviewRectArgs>("set_preview_rect");
  h.debug_has_clip_texture = not_available_now<G, model::DebugHasClipTextureArgs>("debug_has_clip_texture");
}

}  // namespace velto
