// The test host: the program's own entry pieces (shell, dispatcher, setup hook, callbacks) with the fixture
// page. It adds fixture_drop (dropped unanswered), fixture_reject_bytes (rejects with a text that is not
// UTF-8), fixture_config (whether the page should ask for a restart, from the environment
// variable VELTO_FIXTURE_RESTART, and whether it should report a "tick" every 100 ms, from
// VELTO_FIXTURE_HEARTBEAT), fixture_report, which prints "REPORT <json>" on standard output, and
// fixture_upload_clip, which uploads a red 16 x 9 frame for the clip "fixture-clip" into the registered
// GpuState and draws it alone, so tests can see a clip inside the preview rectangle under the page.
// VELTO_FIXTURE_URL, when set, replaces the window's page path (for pages that are not there).
//
// The updater's test seam lives here, in the test host only: VELTO_TEST_UPDATER_ENDPOINT and
// VELTO_TEST_UPDATER_PUBKEY, when set, replace the compiled-in endpoint and key and allow plain
// http to a loopback server; VELTO_FIXTURE_UPDATE makes the page run the silent update (check,
// download and install, restart) instead of its other checks. The host reports the version it
// was built with (VELTO_HOST_VERSION, the configuration's by default) in fixture_config.
// VELTO_TEST_CLOUD_ORIGIN replaces the configured cloud origin (a loopback http one in tests), and
// with it what the page's content security policy lets it connect to; VELTO_FIXTURE_FETCH (a JSON
// list of URLs) makes the page fetch each and report how that went.

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "main/dispatcher.h"
#include "main/gpu_window_surface.h"
#include "main/run_event_callbacks.h"
#include "main/setup_app.h"
#include "platform/app_shell.h"
#include "platform/asset_table.h"
#include "platform/updater/self_check.h"
#include "runtime/allocator_policy.h"
#include "runtime/runtime.h"
#include "runtime/state_registry.h"
#include "webgpu/gpu_state.h"

namespace {

using namespace velto;

// Runs on the main thread, like the program's own surface commands.
bool upload_fixture_clip(const StateRegistry& registry) {
  auto gpu = registry.get<GpuState>();
  if (!gpu) return false;
  constexpr std::uint32_t width = 16;
  constexpr std::uint32_t height = 9;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = 255;  // red: a swap of the red and blue channels anywhere on the way shows as blue
    pixels[i + 3] = 255;
  }
  gpu->upload_clip_frame("fixture-clip", pixels, width, height, GpuState::ClipTransform{}, true);
  gpu->set_active_clips({"fixture-clip"});
  return gpu->has_clip_visual("fixture-clip");
}

AppConfig host_config() {
  AppConfig config = generate_context();
  if (const char* url = std::getenv("VELTO_FIXTURE_URL")) config.windows.front().url = url;
#ifdef VELTO_HOST_VERSION
  config.version = VELTO_HOST_VERSION;
#endif
  if (const char* endpoint = std::getenv("VELTO_TEST_UPDATER_ENDPOINT")) {
    config.updater.endpoints = {endpoint};
    config.updater.allow_loopback_http = true;
  }
  if (const char* pubkey = std::getenv("VELTO_TEST_UPDATER_PUBKEY")) config.updater.pubkey = pubkey;
  if (const char* cloud = std::getenv("VELTO_TEST_CLOUD_ORIGIN")) config.cloud_origin = cloud;
  return config;
}

}  // namespace

int main(int argc, char** argv) {
  if (updater::is_self_check(argc, argv)) return 0;  // as the program does, for the updater's check
  apply_allocator_policy();  // as the program does
  Shell shell(host_config(), embedded_assets());
  Runtime runtime;
  StateRegistry registry;
  Dispatcher dispatcher(runtime, registry, shell.main_thread(), shell.events());
  GpuWindowSurface surface(registry);

  ShellProgram program;
  program.setup = [&](AppHandle& app) { return setup_app(app, {runtime, registry}); };
  program.on_run_event = [&](AppHandle& app, const RunEvent& event) {
    on_run_event(app, surface, event, std::cout);
  };
  program.on_second_instance = [](AppHandle& app, const std::vector<std::string>& args, const std::string& cwd) {
    std::cout << "REPORT " << nlohmann::json{{"what", "second-instance"}, {"value", args.size()}}.dump() << std::endl;
    on_second_instance(app, args, cwd);
  };
  program.dispatch = [&](CommandRequest request) {
    if (request.name == "fixture_report") {
      std::cout << "REPORT " << request.args.value_or(nullptr).dump() << std::endl;
      request.responder->resolve("null");
      return true;
    }
    if (request.name == "fixture_upload_clip") {
      if (upload_fixture_clip(registry)) {
        request.responder->resolve("true");
      } else {
        request.responder->reject("the clip was not uploaded");
      }
      return true;
    }
    if (request.name == "fixture_drop") return true;  // handled, but its answer is lost
    if (request.name == "fixture_reject_bytes") {
      request.responder->reject("cannot open /media/caf\xe9");  // a file name that is not UTF-8
      return true;
    }
    if (request.name == "fixture_config") {
      // Asked once per page load; the restarted program no longer sees the request to restart.
      const bool restart = std::getenv("VELTO_FIXTURE_RESTART") != nullptr;
      ::unsetenv("VELTO_FIXTURE_RESTART");
      const bool heartbeat = std::getenv("VELTO_FIXTURE_HEARTBEAT") != nullptr;
      const char* clip = std::getenv("VELTO_FIXTURE_CLIP");
      request.responder->resolve(nlohmann::json{{"restart", restart},
                                                {"heartbeat", heartbeat},
                                                {"compile", std::getenv("VELTO_FIXTURE_COMPILE") != nullptr},
                                                {"fetch", nlohmann::json::parse(std::getenv("VELTO_FIXTURE_FETCH") != nullptr
                                                                                    ? std::getenv("VELTO_FIXTURE_FETCH")
                                                                                    : "null")},
                                                {"clip", clip != nullptr ? nlohmann::json(clip) : nlohmann::json()},
                                                {"update", std::getenv("VELTO_FIXTURE_UPDATE") != nullptr},
                                                {"version", shell.config().version}}
                                     .dump());
      return true;
    }
    return dispatcher.dispatch_command(std::move(request));
  };
  const int code = shell.run(std::move(program), argc, argv);
  runtime.shutdown();
  return code;
}
