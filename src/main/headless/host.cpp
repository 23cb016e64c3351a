#include "main/headless/host.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "main/dispatcher.h"
#include "main/headless/backend_hook.h"
#include "main/headless/line_output.h"
#include "main/headless/main_loop.h"
#include "main/headless/png_frame_sink.h"
#include "main/headless/request_line.h"
#include "runtime/backend_ready.h"
#include "runtime/runtime.h"
#include "runtime/state_registry.h"

namespace velto::headless {

namespace {

class DiscardFrames final : public FrameSink {
 public:
  void present_frame(PresentedFrame) override {}
};

bool blank(const std::string& line) {
  return line.find_first_not_of(" \t\r") == std::string::npos;
}

void handle_line(Dispatcher& dispatcher, const std::shared_ptr<LineOutput>& out, const std::string& line) {
  nlohmann::json id;
  auto request = parse_request_line(line, id);
  if (!request) {
    LineResponder(out, id).reject(request.error());
    return;
  }
  dispatcher.dispatch_command(CommandRequest{std::move(request->cmd), std::move(request->args),
                                             std::make_unique<LineResponder>(out, std::move(request->id))});
}

}  // namespace

int run_host(const Options& options, std::istream& in, std::FILE* out_file) {
  auto out = std::make_shared<LineOutput>(out_file);
  LineEventSink events(out);
  MainLoop loop;
  StateRegistry registry;
  Runtime runtime;
  Dispatcher dispatcher(runtime, registry, loop, events);

  auto ready = std::make_shared<BackendReady>();
  registry.manage(ready);

  std::shared_ptr<FrameSink> frames = std::make_shared<DiscardFrames>();
  if (options.frames_dir) frames = std::make_shared<PngFrameSink>(*options.frames_dir);

  if (options.backend == Backend::real) {
    auto start = real_backend_start();
    if (!start) {
      std::fprintf(stderr, "velto-headless: --backend=real is not available in this build\n");
      return 2;
    }
    start(BackendContext{runtime, registry, loop, events, ready, frames});
  }

  // Input is read on a thread of its own; each line is dispatched on the main loop, in order.
  std::mutex linger_mutex;
  std::condition_variable linger_cv;
  bool quitting = false;
  std::thread reader([&] {
    std::string line;
    while (std::getline(in, line)) {
      if (blank(line)) continue;
      loop.post([&dispatcher, out, line] { handle_line(dispatcher, out, line); });
    }
    std::unique_lock lock(linger_mutex);
    linger_cv.wait_for(lock, std::chrono::milliseconds(options.linger_ms), [&] { return quitting; });
    loop.quit();
  });

  loop.run();
  out->close();
  runtime.shutdown();
  {
    std::lock_guard lock(linger_mutex);
    quitting = true;
  }
  linger_cv.notify_all();
  reader.join();
  return 0;
}

}  // namespace velto::headless
