/*
 * Starts the real backend for the benchmarks and computes nearest-rank percentiles; start returns
 * the engine lock and GPU state once start-up reports ready.
 */
#include "real_engine.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "offscreen_window.h"
#include "runtime/backend_ready.h"
#include "webgpu/backend_startup.h"

namespace velto::bench {

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  // Rounds to the nearest rank: for 50 values and p 0.95, 0.95 * 49 + 0.5 = 47.05 gives index 47
  // of the sorted copy; the min clamps p above 1.
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

Result<std::unique_ptr<RealEngine>> RealEngine::start(std::uint32_t width, std::uint32_t height,
                                                      std::shared_ptr<FrameSink> sink, EventSink& events) {
  std::unique_ptr<RealEngine> engine(new RealEngine());
  auto ready = std::make_shared<BackendReady>();
  engine->registry.manage(ready);
  (void)gpu::spawn_backend_startup(gpu::BackendStartup{engine->runtime, engine->registry, ready,
                                                       offscreen_window(width, height, std::move(sink)), events});
  while (ready->status() == BackendReady::Status::pending) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (ready->status() != BackendReady::Status::ready) return fail(ready->failure());
  engine->lock = engine->registry.get<OrderedMutex<EngineState>>();
  engine->gpu = engine->registry.get<GpuState>();
  return engine;
}

}  // namespace velto::bench
