#pragma once
// Answers one request exactly once. A Reply destroyed without answering (a task that ended or was
// dropped early) rejects with the command's task-failure text, so the page is never left waiting.
//
// Threads: any thread, one at a time.

#include <memory>
#include <string_view>

#include "main/command_names.h"
#include "main/command_outcome.h"
#include "base/command_request.h"

namespace velto {

class Reply {
 public:
  Reply(CommandId command, std::unique_ptr<Responder> responder)
      : command_(command), responder_(std::move(responder)) {}
  Reply(Reply&&) noexcept = default;
  Reply& operator=(Reply&&) = delete;
  ~Reply();

  void send(CommandOutcome outcome);
  // Rejects with the command's task-failure text filled with `description`.
  void fail(std::string_view description);

  CommandId command() const { return command_; }
  bool answered() const { return responder_ == nullptr; }

 private:
  CommandId command_;
  std::unique_ptr<Responder> responder_;
};

}  // namespace velto
