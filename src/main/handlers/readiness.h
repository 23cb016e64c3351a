#pragma once

#include <memory>

#include <asio/awaitable.hpp>

#include "main/command_outcome.h"
#include "runtime/backend_ready.h"

namespace velto {

// Inside a task: answers null once the flag is set (at once when it already is), checking every
// 10 ms with a fresh sleep after each check and no time-out; rejects with the flag's failure text
// when the backend start-up failed.
asio::awaitable<CommandOutcome> wait_for_backend_ready(std::shared_ptr<BackendReady> ready);

}  // namespace velto
