#pragma once
// velto-headless's --backend=real: the backend start-up on an offscreen surface of a fixed window
// size, presenting into the host's frame sink (PNG files with --frames DIR, discarded otherwise).
// Wiring: src/main/headless/real_backend.cpp returns velto::gpu::headless_backend_start().

#include <functional>
#include <memory>

#include "base/event_sink.h"
#include "base/frame_sink.h"
#include "base/main_thread.h"
#include "runtime/backend_ready.h"
#include "runtime/runtime.h"
#include "runtime/state_registry.h"
#include "webgpu/gpu_startup.h"

namespace velto::headless {

// What velto-headless gives the backend start-up: it registers the states it builds in `registry`
// and settles `ready` last (set_ready() on success, set_failed("{step}: {error}") on a failure).
struct BackendContext {
  Runtime& runtime;
  StateRegistry& registry;
  MainThread& main_thread;
  EventSink& events;
  std::shared_ptr<BackendReady> ready;
  std::shared_ptr<FrameSink> frames;  // where presented frames go (discarded without --frames)
  bool audio_device = false;          // try the audio output device (else the device-less mixer)
};

using BackendStart = std::function<void(const BackendContext&)>;

}  // namespace velto::headless

namespace velto::gpu {

// The headless "window": no page lies over it, so its size only bounds the presented frames.
inline constexpr WindowSize kHeadlessWindowSize{1280, 720};

headless::BackendStart headless_backend_start();

}  // namespace velto::gpu
