#include "webgpu/backend_startup.h"

#include <cstdio>
#include <memory>
#include <string>

#include "rework/audio_output/output_device.h"
#include "rework/engine/engine_state.h"
#include "rework/engine_audio/engine_audio.h"
#include "rework/preview/preview_state.h"
#include "runtime/ordered_lock.h"
#include "webgpu/engine_gpu_target.h"
#include "webgpu/gpu_preview_screen.h"

namespace velto::gpu {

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

    // The audio output: the device's stream stays registered for the life of the process; without
    // a device, the stream that waits for one (the device-less mixer's format until it opens).
    audio::AudioOutput output = audio::open_audio_output(startup.audio_device);
    registry.manage(output.stream);

    // The engine, behind the engine lock (registered as main/program_states.h's EngineLock),
    // playing its clips' sound on the output's mixer.
    registry.manage(std::make_shared<OrderedMutex<EngineState>>(std::make_shared<EngineState>(
        startup.runtime, startup.events, audio::make_engine_audio(output.mixer), engine_gpu_target(gpu))));

    // The media-page preview, on the GPU state and the output mixer.
    registry.manage(std::make_shared<PreviewState>(startup.runtime, startup.options.events,
                                                   gpu_preview_screen(gpu), output.mixer));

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
