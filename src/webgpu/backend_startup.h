#pragma once
// The backend start-up task, the one start-up that both the window and velto-headless
// --backend=real run: the GPU steps (start_gpu), registration of GpuState, the audio output, the
// engine state, the media preview's state, the initial render task, and last the readiness flag.
// Started once per process on the runtime, not waited for. A failed GPU step prints its line on
// standard error, registers nothing after it and records the failure in the readiness flag
// ("{step}: {error}") so that a waiting page is told.
//
// Every event of the states built here (node-graph-compiled, frame-ready, the preview's) goes to
// the one sink the host passes: the page's bridge in the window, standard output in
// velto-headless.

#include "base/event_sink.h"
#include "runtime/backend_ready.h"
#include "runtime/runtime.h"
#include "runtime/state_registry.h"
#include "webgpu/gpu_startup.h"

#include <memory>

namespace velto::gpu {

struct BackendStartup {
  Runtime& runtime;
  StateRegistry& registry;
  std::shared_ptr<BackendReady> ready;  // registered cleared by the caller before the start
  StartupWindow window;
  EventSink& events;  // outlives the runtime's tasks
  StartupOptions options = {};  // its `events` is set from `events` above
  // False: no output device is tried and the device-less mixer is used (tests, velto-headless).
  bool audio_device = true;
};

// Spawns init_backend on `startup.runtime` and returns its handle (callers normally drop it).
// Any thread. The references in `startup` must outlive the task (the runtime's shutdown ends it).
TaskHandle spawn_backend_startup(BackendStartup startup);

// Renders once with the registered GpuState (the black first frame); nothing when none is registered.
void initial_render(const StateRegistry& registry);

}  // namespace velto::gpu
