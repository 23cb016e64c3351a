#pragma once
// The shell's own commands, named "plugin:<module>|<command>": checked against the capability
// first, then answered here. Main thread only (the bridge calls it from the loop).

#include <functional>

#include "config/app_config.h"
#include "base/command_request.h"
#include "platform/deep_link.h"
#include "platform/dialogs.h"
#include "platform/opener.h"
#include "platform/secret_store.h"
#include "platform/updater/updater_service.h"

namespace velto {

struct ShellPluginContext {
  const AppConfig* config = nullptr;
  DeepLinkState* deep_links = nullptr;
  const Opener* opener = nullptr;
  Dialogs* dialogs = nullptr;
  std::function<void()> request_restart;       // ends the loop, then starts the program anew
  std::function<void(int code)> request_exit;  // ends the loop with this exit code
  SecretStore* secrets = nullptr;              // none: the secret-store commands reject
  UpdaterService* updater = nullptr;           // the "updater" commands; absent, they are not available
};

// True for names the shell answers itself ("plugin:" prefix).
bool is_shell_command(const std::string& name);

// Answers `request` through its responder: a command outside the capability is rejected with
// "{} not allowed by the capability", an allowed one this shell does not provide with
// "{} is not available in this shell".
void handle_shell_command(const ShellPluginContext& context, CommandRequest request);

}  // namespace velto
