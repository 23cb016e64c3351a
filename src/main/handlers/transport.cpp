// The transport commands: each holds the engine lock (in the order the page sent them), changes
// one field of EngineState and restarts the engine, then answers null.

#include "main/handlers/engine_place.h"
#include "main/handlers/handler_context.h"
#include "rework/engine/engine_commands.h"

namespace velto {

void install_transport_handlers(ProgramHandlers& h, const HandlerContext&) {
  using E = ProgramHandlers::Engine;
  h.seek_to = [](E place, model::SeekToArgs args) {
    return with_engine(std::move(place), [frame = args.frame](EngineState& e) { engine::seek_to(e, frame); });
  };
  h.start_playback = [](E place) {
    return with_engine(std::move(place), [](EngineState& e) { engine::start_playback(e); });
  };
  h.stop_playback = [](E place) {
    return with_engine(std::move(place), [](EngineState& e) { engine::stop_playback(e); });
  };
  h.set_loop_enabled = [](E place, model::SetLoopEnabledArgs args) {
    return with_engine(std::move(place),
                       [enabled = args.enabled](EngineState& e) { engine::set_loop_enabled(e, enabled); });
  };
  h.set_loop_region = [](E place, model::SetLoopRegionArgs args) {
    return with_engine(std::move(place),
                       [region = args.region](EngineState& e) { engine::set_loop_region(e, region); });
  };
}

}  // namespace velto
