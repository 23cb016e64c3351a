/*
 * Builds the inner dispatcher from the program's handler table, which is made from the runtime,
 * the event sink and the main thread.
 */
#include "main/dispatcher.h"

#include "main/handlers/handler_context.h"

namespace velto {

Dispatcher::Dispatcher(Runtime& runtime, StateRegistry& registry, MainThread& main_thread,
                       EventSink& events)
    : inner_(runtime, registry, program_handlers(HandlerContext{runtime, events, main_thread})) {}

}  // namespace velto
