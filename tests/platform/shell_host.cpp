// The test host: the program's own run (shell, dispatcher, setup hook, callbacks) with the fixture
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

#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "main/run_program.h"
#include "platform/app_shell.h"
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

void configure_host(AppConfig& config) {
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
}

// The fixture commands, answered before the program's own dispatch.
bool dispatch_fixture_command(CommandRequest& request, const Shell& shell, const StateRegistry& registry) {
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
  return false;
}

void adjust_host(ShellProgram& program, Shell& shell, StateRegistry& registry) {
  program.on_second_instance = [program_own = std::move(program.on_second_instance)](
                                   AppHandle& app, const std::vector<std::string>& args, const std::string& cwd) {
    std::cout << "REPORT " << nlohmann::json{{"what", "second-instance"}, {"value", args.size()}}.dump() << std::endl;
    program_own(app, args, cwd);
  };
  program.dispatch = [program_own = std::move(program.dispatch), &shell, &registry](CommandRequest request) {
    return dispatch_fixture_command(request, shell, registry) || program_own(std::move(request));
  };
}

}  // namespace

int main(int argc, char** argv) {
  return run_program(argc, argv, ProgramHooks{.configure = configure_host, .adjust = adjust_host});
}
