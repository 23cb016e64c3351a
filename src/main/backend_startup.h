#pragma once
// The hook through which the setup hook starts the backend start-up task. It must return at once:
// the work runs detached on the runtime, and at its very end sets `ready` (or records the failed
// step). Until the GPU code provides the real start-up, the stand-in only sets the flag.

#include <memory>

#include "main/event_sink.h"
#include "main/main_thread.h"
#include "platform/app_handle.h"
#include "runtime/backend_ready.h"
#include "runtime/runtime.h"
#include "runtime/state_registry.h"

namespace velto {

struct BackendStartup {
  Runtime& runtime;
  StateRegistry& registry;
  AppWindow& window;                    // window `main`; main thread only
  std::shared_ptr<BackendReady> ready;  // the registered flag
  MainThread& main_thread;
  EventSink& events;
};

// Main thread; returns without waiting for the start-up.
void start_backend(const BackendStartup& startup);

}  // namespace velto
