#pragma once
// Runs an engine command's body while it holds the engine lock. The place in line was taken when
// the request arrived, so commands are served in the order the page sent them.

#include <utility>

#include <asio/awaitable.hpp>

#include "main/command_outcome.h"
#include "main/handlers/handler_context.h"
#include "rework/engine/engine_state.h"

namespace velto {

// Acquires `place`, runs `body(EngineState&)` and answers null. A task aborted while it waits
// (the runtime shutting down) changes nothing.
template <class Body>
asio::awaitable<CommandOutcome> with_engine(ProgramHandlers::Engine place, Body body) {
  auto held = co_await place.acquire();
  if (!held) co_return CommandOutcome::reject("the engine command was aborted");
  body(**held);
  co_return CommandOutcome::null();
}

}  // namespace velto
