/*
 * Runs at setup. It registers URL schemes for the current user from the executable path and the
 * XDG folders, then registers the readiness flag. It then hands the backend start-up the runtime,
 * the registry, window main and the shell's thread and event handles.
 */
#include "main/setup_app.h"

#include "main/backend_startup.h"
#include "platform/url_scheme_registration.h"
#include "platform/xdg_dirs.h"

namespace velto {

namespace {

Result<void> register_schemes(const AppConfig& config) {
  auto executable = current_executable_path();
  // Each lookup's error is returned as it is, stopping before the later lookups and before any
  // registration.
  if (!executable) return std::move(executable).take_error();
  auto data_home = xdg_data_home();
  if (!data_home) return std::move(data_home).take_error();
  auto config_home = xdg_config_home();
  if (!config_home) return std::move(config_home).take_error();
  return register_url_schemes({config.deep_link_schemes, config.identifier, config.product_name, *executable,
                               *data_home, *config_home});
}

}  // namespace

Result<void> setup_app(AppHandle& app, const SetupServices& services) {
  if (auto registered = register_schemes(app.config()); !registered) return registered;

  services.registry.manage(std::make_shared<BackendReady>());
  // The flag is read back from the registry, so start_backend gets the object the registry holds.
  auto ready = services.registry.get<BackendReady>();

  AppWindow* window = app.window("main");
  if (window == nullptr) return fail("window `main` does not exist");

  start_backend({services.runtime, services.registry, *window, ready, app.main_thread(), app.events()});
  return {};
}

}  // namespace velto
