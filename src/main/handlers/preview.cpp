// The media page's preview commands: each first stops the running preview playback.
// NOT AVAILABLE YET: they arrive with PreviewState.

#include "main/handlers/handler_context.h"
#include "main/handlers/not_available.h"

namespace velto {

void install_preview_handlers(ProgramHandlers& h, const HandlerContext&) {
  using P = ProgramHandlers::Preview;
  h.preview_seek = not_available_task<P, args::PreviewSeekArgs>("preview_seek");
  h.preview_play = not_available_task<P, args::PreviewPlayArgs>("preview_play");
  h.preview_pause = not_available_now<P>("preview_pause");
}

}  // namespace velto
