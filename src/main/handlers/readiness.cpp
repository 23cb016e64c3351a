/*
 * Implements the readiness command as a polling coroutine and puts it into the handler table.
 */
#include "main/handlers/readiness.h"

#include <chrono>

#include "main/handlers/handler_context.h"
#include "runtime/timer.h"

namespace velto {

asio::awaitable<CommandOutcome> wait_for_backend_ready(std::shared_ptr<BackendReady> ready) {
  using namespace std::chrono_literals;
  for (;;) {
    switch (ready->status()) {
      case BackendReady::Status::ready:
        co_return CommandOutcome::null();
      case BackendReady::Status::failed:
        co_return CommandOutcome::reject(ready->failure());
      case BackendReady::Status::pending:
        break;
    }
    // sleep_for yields false when the wait is cut short, so an aborted task answers with a
    // rejection instead of polling on.
    if (!co_await sleep_for(10ms)) co_return CommandOutcome::reject("wait_for_backend_ready was aborted");
  }
}

void install_readiness_handlers(ProgramHandlers& handlers, const HandlerContext&) {
  handlers.wait_for_backend_ready = wait_for_backend_ready;
}

}  // namespace velto
