#pragma once
// The setup hook: runs once on the main thread after window `main` exists. Registers the URL
// schemes for the current user, registers the readiness flag cleared (an existing one stays), and
// starts the backend start-up without waiting for it.

#include "base/result.h"
#include "platform/app_handle.h"
#include "runtime/runtime.h"
#include "runtime/state_registry.h"

namespace velto {

struct SetupServices {
  Runtime& runtime;
  StateRegistry& registry;
};

// An error in the scheme registration ends the hook before anything else happens, as does a
// missing window `main`. The caller (the shell) treats any error as fatal.
Result<void> setup_app(AppHandle& app, const SetupServices& services);

}  // namespace velto
