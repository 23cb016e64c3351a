#pragma once
// Calls one of the shell's own commands and keeps what it answered, for tests of the command
// bodies that need no window.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/command_request.h"
#include "platform/shell_plugins.h"

namespace velto::testing {

// What a command answered: the resolved body (parsed) or the rejected value; neither when it
// never answered.
struct Answer {
  std::optional<nlohmann::json> ok;
  std::optional<nlohmann::json> err;
};

class RecordingResponder final : public Responder {
 public:
  explicit RecordingResponder(Answer& out) : out_(out) {}
  void resolve(std::string body) override { out_.ok = nlohmann::json::parse(body); }
  void reject(nlohmann::json value) override { out_.err = std::move(value); }

 private:
  Answer& out_;
};

// Runs the command `name` with `args` through handle_shell_command and returns its answer.
inline Answer call_shell_command(const ShellPluginContext& context, const std::string& name, nlohmann::json args) {
  Answer answer;
  CommandRequest request{name, std::move(args), std::make_unique<RecordingResponder>(answer)};
  handle_shell_command(context, std::move(request));
  return answer;
}

}  // namespace velto::testing
