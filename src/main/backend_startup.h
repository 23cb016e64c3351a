#pragma once
// The hook through which the setup hook starts the backend start-up task. It returns at once: the
// GPU start-up runs detached on the runtime (webgpu/backend_startup.h), its surface presenting into
// window `main`'s preview widget, and at its very end sets `ready` (or records the failed step).

#include <memory>

#include "base/event_sink.h"
#include "base/main_thread.h"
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

// Main thread; returns without waiting for the start-up. The window's size is read here, on the
// main thread, for the start-up's first step; once the start-up is ready, the surface is brought
// to the window's size of that moment on the main thread (resizes before then find no GpuState).
// The references must outlive the runtime's tasks and the main loop.
void start_backend(const BackendStartup& startup);

}  // namespace velto
