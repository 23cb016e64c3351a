#pragma once
// Runs a body under the engine lock from a thread outside the runtime, as an engine command does,
// and waits for it: for suites and benchmarks that drive a started backend's EngineState.

#include <future>

#include <asio/awaitable.hpp>

#include "rework/engine/engine_state.h"
#include "runtime/ordered_lock.h"
#include "runtime/runtime.h"

namespace velto::engine::testing {

// `body(EngineState&)` runs on `runtime` once the lock is held; returns when it has run (or without
// running it, when the wait for the lock was aborted).
template <class Body>
void with_engine(Runtime& runtime, OrderedMutex<EngineState>& lock, Body body) {
  std::promise<void> done;
  auto finished = done.get_future();
  (void)runtime.spawn([&]() -> asio::awaitable<void> {
    auto held = co_await lock.lock();
    if (held) body(**held);
    done.set_value();
  });
  finished.get();
}

}  // namespace velto::engine::testing
