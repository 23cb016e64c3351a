/*
 * Builds the whole handler table by running each group's installer in turn on one ProgramHandlers,
 * all with the same context.
 */
#include "main/handlers/handler_context.h"

namespace velto {

ProgramHandlers program_handlers(const HandlerContext& context) {
  ProgramHandlers handlers;
  install_readiness_handlers(handlers, context);
  install_transport_handlers(handlers, context);
  install_media_surface_handlers(handlers, context);
  install_state_push_handlers(handlers, context);
  install_preview_handlers(handlers, context);
  return handlers;
}

}  // namespace velto
