/*
 * Reacts to shell run events and to second launches on the main thread, keeping no state. A resize
 * to 0×600 reaches the surface as 1×600, because WindowSurface requires each side to be at least
 * 1.
 */
#include "main/run_event_callbacks.h"

#include <algorithm>

namespace velto {

void on_run_event(AppHandle&, WindowSurface& surface, const RunEvent& event, std::ostream& out) {
  if (const auto* resized = std::get_if<WindowResizedEvent>(&event)) {
    surface.resize_surface(std::max<std::uint32_t>(resized->size.width, 1),
                           std::max<std::uint32_t>(resized->size.height, 1));
  } else if (const auto* webview = std::get_if<WebviewEvent>(&event)) {
    out << "Received event from " << webview->label << ": " << webview->debug << std::endl;
  }
}

void on_second_instance(AppHandle& app, const std::vector<std::string>&, const std::string&) {
  AppWindow* window = app.window("main");
  if (window == nullptr) return;
  window->unminimize();
  window->set_focus();
}

}  // namespace velto
