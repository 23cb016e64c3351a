#pragma once
// velto-headless's --backend=real: the function that starts the real backend start-up (GPU on the
// offscreen surface, audio output or the device-less mixer, engine and preview states) on the
// runtime without waiting for it. It registers the states it builds in `registry` and settles
// `ready` last: set_ready() on success, set_failed("{step}: {error}") on a failure.

#include <functional>
#include <memory>

#include "base/frame_sink.h"
#include "base/event_sink.h"
#include "base/main_thread.h"
#include "runtime/backend_ready.h"
#include "runtime/runtime.h"
#include "runtime/state_registry.h"

namespace velto::headless {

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

// The real backend start-up, or an empty function while this build has none
// (headless/real_backend.cpp is where the GPU start-up plugs in).
BackendStart real_backend_start();

}  // namespace velto::headless
