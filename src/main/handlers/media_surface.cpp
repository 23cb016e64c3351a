// generate_thumbnail and recompile_node_graph run one job on the blocking pool
// (context.runtime.run_blocking) and answer its result; import_paths runs its walk and then one
// job per file there. A job that does not complete answers task_failure_rejection(command,
// description). The four surface commands run on the main thread: they wait for GpuState's locks
// and draw, but answer without waiting for the drawn frame's hand-over to the preview widget
// (which follows, in order); their GPU errors end on standard error.

#include <memory>
#include <utility>
#include <vector>

#include "main/command_texts.h"
#include "main/handlers/handler_context.h"
#include "main/handlers/node_graph_compile.h"
#include "model/result_writers.h"
#include "rework/import_paths/parallel_import.h"
#include "rework/thumbnail/generate_thumbnail.h"
#include "webgpu/gpu_state.h"

namespace velto {

namespace {

constexpr const char* kImportSkippedEvent = "import-skipped";

// Probing and hashing never fail the command: unreadable files are left out by the import itself.
// The files are probed in parallel on the blocking pool, the answer kept in walk order. Media files
// that could not be opened are named to the page, with the reason, in one `import-skipped` event
// before the answer.
auto import_paths_handler(Runtime& runtime, EventSink& events) {
  return [&runtime, &events](model::ImportPathsArgs args) -> asio::awaitable<CommandOutcome> {
    auto imported = co_await media::import_paths_in_parallel(runtime, std::move(args.paths));
    if (!imported) {
      co_return CommandOutcome::reject_value(task_failure_rejection(CommandId::import_paths, imported.error()));
    }
    if (!imported->skipped.empty()) {
      events.emit(kImportSkippedEvent, model::serialize_import_skipped(imported->skipped));
    }
    co_return CommandOutcome::json_text(model::serialize_probed_media_list(imported->media));
  };
}

// Absent and null optional times both arrive here as empty optionals and mean the same.
auto generate_thumbnail_handler(Runtime& runtime) {
  return [&runtime](model::GenerateThumbnailArgs args) -> asio::awaitable<CommandOutcome> {
    auto job = [args = std::move(args)] {
      return media::generate_thumbnail(args.path, args.at_seconds, args.duration_seconds);
    };
    auto finished = co_await runtime.run_blocking(std::move(job));
    if (!finished) {
      co_return CommandOutcome::reject_value(
          task_failure_rejection(CommandId::generate_thumbnail, finished.error()));
    }
    const Result<model::ThumbnailResult>& thumbnail = *finished;
    if (!thumbnail) co_return CommandOutcome::reject(thumbnail.error());
    co_return CommandOutcome::json_text(model::serialize_thumbnail_result(*thumbnail));
  };
}

}  // namespace

void install_media_surface_handlers(ProgramHandlers& h, const HandlerContext& context) {
  using G = ProgramHandlers::Gpu;
  h.import_paths = import_paths_handler(context.runtime, context.events);
  h.generate_thumbnail = generate_thumbnail_handler(context.runtime);
  h.recompile_node_graph = recompile_node_graph_handler(context.runtime);
  h.set_project_size = [](G gpu, model::SetProjectSizeArgs args) {
    gpu->set_canvas_size(args.width, args.height);
    return CommandOutcome::null();
  };
  h.clear_preview = [](G gpu) {
    gpu->clear_draw_list();
    return CommandOutcome::null();
  };
  h.set_preview_rect = [](G gpu, model::SetPreviewRectArgs args) {
    gpu->set_preview_rect_locked(args.x, args.y, args.width, args.height);
    return CommandOutcome::null();
  };
  h.debug_has_clip_texture = [](G gpu, model::DebugHasClipTextureArgs args) {
    return CommandOutcome::boolean(gpu->has_clip_visual(args.clip_id));
  };
}

}  // namespace velto
