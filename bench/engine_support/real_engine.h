#pragma once
// The engine benchmarks' common ground: the real backend start-up (as velto-headless
// --backend=real runs it) on an offscreen surface, a frame sink that discards what it is handed,
// running a body under the engine lock from the bench's own thread, and percentiles.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/event_sink.h"
#include "base/result.h"
#include "rework/engine/engine_state.h"
#include "runtime/ordered_lock.h"
#include "runtime/runtime.h"
#include "runtime/state_registry.h"
#include "webgpu/gpu_state.h"
#include "webgpu/offscreen_surface.h"
#include "with_engine.h"

namespace velto::bench {

// The p-quantile (0..1) of the values, nearest rank; 0 for none.
double percentile(std::vector<double> values, double p);

class DiscardFrames final : public FrameSink {
 public:
  void present_frame(PresentedFrame) override {}
};

// The backend started for real on a width x height offscreen surface whose frames go to `sink`;
// its events go to `events`, which must outlive it. Shuts its runtime down when it goes.
class RealEngine {
 public:
  static Result<std::unique_ptr<RealEngine>> start(std::uint32_t width, std::uint32_t height,
                                                   std::shared_ptr<FrameSink> sink, EventSink& events);
  RealEngine(const RealEngine&) = delete;
  RealEngine& operator=(const RealEngine&) = delete;
  ~RealEngine() { runtime.shutdown(); }

  // Runs `body(EngineState&)` on the runtime under the engine lock, as a command does, and waits.
  template <class Body>
  void with_engine(Body body) {
    engine::testing::with_engine(runtime, *lock, std::move(body));
  }

  Runtime runtime;
  StateRegistry registry;
  std::shared_ptr<OrderedMutex<EngineState>> lock;
  std::shared_ptr<GpuState> gpu;

 private:
  RealEngine() = default;
};

}  // namespace velto::bench
