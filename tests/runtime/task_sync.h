#pragma once
// Test helper: run a coroutine on the runtime and wait for it from the test thread.

#include <functional>
#include <future>
#include <utility>

#include <asio/awaitable.hpp>

#include "runtime/runtime.h"

namespace velto::testing {

template <class T>
T run_on(Runtime& runtime, std::function<asio::awaitable<T>()> body) {
  std::promise<T> promise;
  auto future = promise.get_future();
  runtime.spawn([&promise, body = std::move(body)]() -> asio::awaitable<void> {
    promise.set_value(co_await body());
  });
  return future.get();
}

}  // namespace velto::testing
