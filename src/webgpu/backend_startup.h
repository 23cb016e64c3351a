#pragma once
// The backend start-up task: the GPU steps (start_gpu), registration of GpuState, the initial render
// task, and last the readiness flag. Started once per process on the runtime, not waited for.
// A failed step prints its line on standard error, registers nothing after it and records the
// failure in the readiness flag ("{step}: {error}") so that a waiting page is told.
//
// Between the GPU state and the initial render it opens the audio output (the default device, or
// the device-less mixer of 2 channels at 48000 Hz) and registers EngineState and PreviewState.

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
  StartupOptions options;
  // False: no output device is tried and the device-less mixer is used (tests, velto-headless).
  bool audio_device = true;
};

// Spawns init_backend on `startup.runtime` and returns its handle (callers normally drop it).
// Any thread. The references in `startup` must outlive the task (the runtime's shutdown ends it).
TaskHandle spawn_backend_startup(BackendStartup startup);

// Renders once with the registered GpuState (the black first frame); nothing when none is registered.
void initial_render(const StateRegistry& registry);

}  // namespace velto::gpu
