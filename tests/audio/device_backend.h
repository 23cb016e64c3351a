#pragma once
// The backend as velto-headless --backend=real --audio=device starts it, for the device tests: the
// real GPU start-up on the offscreen surface and the output device, with `Events` taking what the
// engine emits.

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "base/main_thread.h"
#include "rework/engine/engine_state.h"
#include "runtime/backend_ready.h"
#include "runtime/ordered_lock.h"
#include "runtime/runtime.h"
#include "runtime/state_registry.h"
#include "webgpu/headless_backend.h"
#include "with_engine.h"

namespace velto::audio::testing {

// Runs posted jobs at once: these tests never run a main loop.
class NoMainThread final : public MainThread {
 public:
  void post(std::function<void()> job) override { job(); }
  bool is_current() const override { return false; }
};

template <class Events>
struct DeviceBackend {
  Events events;
  NoMainThread main_thread;
  Runtime runtime;
  StateRegistry registry;
  std::shared_ptr<BackendReady> ready = std::make_shared<BackendReady>();

  DeviceBackend() {
    registry.manage(ready);
    gpu::headless_backend_start()(
        headless::BackendContext{runtime, registry, main_thread, events, ready, nullptr, /*audio_device=*/true});
  }
  ~DeviceBackend() { runtime.shutdown(); }
  DeviceBackend(const DeviceBackend&) = delete;
  DeviceBackend& operator=(const DeviceBackend&) = delete;

  bool wait_ready() {
    using namespace std::chrono_literals;
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (ready->status() == BackendReady::Status::pending && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(10ms);
    }
    return ready->status() == BackendReady::Status::ready;
  }

  // Runs `body(EngineState&)` under the engine lock, as a command does, and waits for it.
  template <class Body>
  void with_engine(Body body) {
    const auto lock = registry.get<OrderedMutex<EngineState>>();
    engine::testing::with_engine(runtime, *lock, std::move(body));
  }
};

}  // namespace velto::audio::testing
