#pragma once
// What the program's callbacks (setup hook, run-event and second-instance callbacks) see of the
// running shell. No GTK type appears here; the Linux shell implements it in app_shell.cpp.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/frame_sink.h"
#include "config/app_config.h"
#include "base/event_sink.h"
#include "base/main_thread.h"
#include "platform/deep_link.h"

namespace velto {

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A window of the shell. Main thread only; the pointer stays valid while the window exists.
class AppWindow {
 public:
  virtual ~AppWindow() = default;
  virtual const std::string& label() const = 0;
  // The content area below the title bar, in physical pixels.
  virtual PhysicalSize inner_size() const = 0;
  virtual void unminimize() = 0;
  virtual void set_focus() = 0;
  // The preview widget beneath the page: presented frames go here (any thread).
  virtual std::shared_ptr<FrameSink> preview() = 0;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual const AppConfig& config() const = 0;
  // The GLib main loop's queue. Any thread.
  virtual MainThread& main_thread() = 0;
  // Events to every listener of the page. Any thread; delivered through the main loop.
  virtual EventSink& events() = 0;
  virtual DeepLinkState& deep_links() = 0;
  // The window with `label`, or nullptr. Main thread only.
  virtual AppWindow* window(std::string_view label) = 0;
};

// Events of the shell's loop that reach the run-event callback.
struct ReadyEvent {};
struct WindowResizedEvent {
  std::string label;
  PhysicalSize size;
};
// The shell's one kind of web-view event is a native file drop, which window `main` turns off, so
// this shell raises none; the callback still echoes any it is given.
struct WebviewEvent {
  std::string label;
  std::string debug;  // the event's debug form, e.g. "DragDrop(...)"
};
// Exit requests and the exit event keep the shell's default handling and are not passed on.
using RunEvent = std::variant<ReadyEvent, WindowResizedEvent, WebviewEvent>;

}  // namespace velto
