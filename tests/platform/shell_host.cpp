// The test host: the program's own entry pieces (shell, dispatcher, setup hook, callbacks) with the fixture
// page. It adds fixture_drop (dropped unanswered), fixture_config (whether the page should ask for a restart, from the environment
// variable VELTO_FIXTURE_RESTART) and fixture_report, which prints "REPORT <json>" on standard output, and
// shows a magenta preview frame so tests can see the page drawn over the preview widget.

#include <chrono>
#include <cstdlib>
#include <iostream>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "main/dispatcher.h"
#include "main/run_event_callbacks.h"
#include "main/setup_app.h"
#include "main/window_surface.h"
#include "platform/app_shell.h"
#include "platform/asset_table.h"
#include "runtime/runtime.h"
#include "runtime/state_registry.h"

namespace {

using namespace velto;

PresentedFrame solid_frame(PhysicalSize size) {
  PresentedFrame frame;
  frame.width = std::max<std::uint32_t>(size.width, 1);
  frame.height = std::max<std::uint32_t>(size.height, 1);
  frame.stride = frame.width * 4;
  frame.pixels.resize(static_cast<std::size_t>(frame.stride) * frame.height);
  for (std::size_t i = 0; i < frame.pixels.size(); i += 4) {
    frame.pixels[i] = 255;
    frame.pixels[i + 1] = 0;
    frame.pixels[i + 2] = 255;
    frame.pixels[i + 3] = 255;
  }
  return frame;
}

}  // namespace

int main(int argc, char** argv) {
  Shell shell(generate_context(), embedded_assets());
  Runtime runtime;
  StateRegistry registry;
  Dispatcher dispatcher(runtime, registry, shell.main_thread(), shell.events());
  NoWindowSurface surface;

  ShellProgram program;
  program.setup = [&](AppHandle& app) { return setup_app(app, {runtime, registry}); };
  program.on_run_event = [&](AppHandle& app, const RunEvent& event) {
    on_run_event(app, surface, event, std::cout);
    if (const auto* resized = std::get_if<WindowResizedEvent>(&event)) {
      if (AppWindow* w = app.window("main")) w->preview()->present_frame(solid_frame(resized->size));
    }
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
    if (request.name == "fixture_drop") return true;  // handled, but its answer is lost
    if (request.name == "fixture_config") {
      // Asked once per page load; the restarted program no longer sees the request to restart.
      const bool restart = std::getenv("VELTO_FIXTURE_RESTART") != nullptr;
      ::unsetenv("VELTO_FIXTURE_RESTART");
      request.responder->resolve(nlohmann::json{{"restart", restart}}.dump());
      return true;
    }
    return dispatcher.dispatch_command(std::move(request));
  };
  const int code = shell.run(std::move(program), argc, argv);
  runtime.shutdown();
  return code;
}
