#pragma once
// Where the engine's named events go: the web page in the window, standard output in the headless
// host. emit may be called from any thread and never waits for the main thread.

#include <string>
#include <string_view>

namespace velto {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // `payload` is JSON text (for example the written `frame-ready` payload).
  virtual void emit(std::string_view event, std::string payload) = 0;
};

}  // namespace velto
