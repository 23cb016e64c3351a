#pragma once
// Stand-ins for handlers that this build does not have yet: they reject, never pretend success.
// Reached only after the command's state and JSON arguments were taken.

#include <string_view>

#include <asio/awaitable.hpp>

#include "main/command_outcome.h"
#include "main/command_texts.h"

namespace velto {

template <class... A>
auto not_available_task(std::string_view command) {
  return [command](A...) -> asio::awaitable<CommandOutcome> {
    co_return CommandOutcome::reject(not_available_text(command));
  };
}

template <class... A>
auto not_available_now(std::string_view command) {
  return [command](A...) { return CommandOutcome::reject(not_available_text(command)); };
}

}  // namespace velto
