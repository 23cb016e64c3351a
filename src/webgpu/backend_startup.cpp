#include "webgpu/backend_startup.h"

#include <cstdio>
#include <memory>
#include <string>

#include "rework/engine/audio_playback.h"
#include "rework/engine/engine_state.h"
#include "runtime/ordered_lock.h"
#include "webgpu/engine_gpu_target.h"

namespace velto::gpu {

namespace {

// Step 10: the audio output. Until the output device and its mixer exist in this build, the
// engine plays through the device-less stand-in: every call is accepted and nothing sounds.
// (The opened output stream is registered here, and its playback handed on, once it exists.)
std::shared_ptr<engine::AudioPlayback> open_audio_output(StateRegistry& /*registry*/) {
  return std::make_shared<engine::SilentAudioPlayback>();
}

}  // namespace

void initial_render(const StateRegistry& registry) {
  if (auto state = registry.get<GpuState>()) state->render();
}

TaskHandle spawn_backend_startup(BackendStartup startup) {
  startup.options.events = &startup.events;
  return startup.runtime.spawn([startup = std::move(startup)]() -> asio::awaitable<void> {
    std::string failed_step;
    auto state = start_gpu(startup.window, startup.options, &failed_step);
    if (!state) {
      std::fprintf(stderr, "%s\n", state.error().c_str());
      startup.ready->set_failed(failed_step + ": " + state.error());
      co_return;
    }
    std::shared_ptr<GpuState> gpu = std::move(*state);
    StateRegistry& registry = startup.registry;
    registry.manage(gpu);

    std::shared_ptr<engine::AudioPlayback> audio = open_audio_output(registry);

    // Step 11: the engine, behind the engine lock (registered as main/program_states.h's EngineLock).
    registry.manage(std::make_shared<OrderedMutex<EngineState>>(
        std::make_shared<EngineState>(startup.runtime, startup.events, audio, engine_gpu_target(gpu))));

    // Step 12: the media preview's state (PreviewState) is registered here once it exists.

    gpu.reset();  // the registry's handle is the one that stays
    TaskHandle initial = startup.runtime.spawn([&registry]() -> asio::awaitable<void> {
      initial_render(registry);
      co_return;
    });
    (void)initial;  // detached: the start-up does not wait for the first frame

    startup.ready->set_ready();
    co_return;
  });
}

}  // namespace velto::gpu
