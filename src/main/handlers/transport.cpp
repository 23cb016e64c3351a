// The transport commands. Each takes its place in the engine lock's line as its first state
// argument; the handlers acquire it, change EngineState and restart the engine.
// NOT AVAILABLE YET: they arrive with the engine (EngineState, restart_engine).

#include "main/handlers/handler_context.h"
#include "main/handlers/not_available.h"

namespace velto {

void install_transport_handlers(ProgramHandlers& h, const HandlerContext&) {
  using E = ProgramHandlers::Engine;
  h.seek_to = not_available_task<E, args::SeekToArgs>("seek_to");
  h.start_playback = not_available_task<E>("start_playback");
  h.stop_playback = not_available_task<E>("stop_playback");
  h.set_loop_enabled = not_available_task<E, args::SetLoopEnabledArgs>("set_loop_enabled");
  h.set_loop_region = not_available_task<E, args::SetLoopRegionArgs>("set_loop_region");
}

}  // namespace velto
