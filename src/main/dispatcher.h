#pragma once
// The program's command dispatcher. The shell builds one after the runtime and the state registry
// and calls dispatch_command on the main thread for every request not meant for a shell plugin.
// It must be destroyed only after the runtime has shut down (its handlers outlive their tasks).

#include "main/basic_dispatcher.h"
#include "base/command_request.h"
#include "base/event_sink.h"
#include "base/main_thread.h"
#include "main/program_states.h"
#include "runtime/runtime.h"
#include "runtime/state_registry.h"

namespace velto {

class Dispatcher {
 public:
  Dispatcher(Runtime& runtime, StateRegistry& registry, MainThread& main_thread, EventSink& events);

  // Main thread. See BasicDispatcher::dispatch_command: true for the 24 commands; any other name
  // is rejected here with the not-found text and false is returned.
  bool dispatch_command(CommandRequest request) { return inner_.dispatch_command(std::move(request)); }

 private:
  BasicDispatcher<ProgramStates> inner_;
};

}  // namespace velto
