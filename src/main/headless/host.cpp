/*
 * Runs velto-headless. It sets up the shared output, main loop, runtime, state registry and
 * dispatcher, and optionally starts the real backend. A reader thread then feeds request lines
 * into the main loop, where each is parsed and handed to the dispatcher with a LineResponder
 * writing to the shared LineOutput. Frames go to a PNG sink when a frames folder is given and are
 * discarded otherwise. Output is closed before the runtime shuts down, so tasks still finishing
 * write nothing.
 */
#include "main/headless/host.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <system_error>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/request_limits.h"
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

// A line that fails to parse is answered at once with the error, under whatever id text
// parse_request_line left in id_text.
void handle_line(Dispatcher& dispatcher, const std::shared_ptr<LineOutput>& out, const std::string& line) {
  nlohmann::json id;
  std::string id_text;
  auto request = parse_request_line(line, id, id_text);
  if (!request) {
    LineResponder(out, IdText{std::move(id_text)}).reject(request.error());
    return;
  }
  dispatcher.dispatch_command(CommandRequest{std::move(request->cmd), std::move(request->args),
                                             std::make_unique<LineResponder>(out, IdText{std::move(request->id_text)})});
}

}  // namespace

int run_host(const Options& options, std::istream& in, std::FILE* out_file) {
  auto out = std::make_shared<LineOutput>(out_file);
  LineEventSink events(out);
  MainLoop loop;
  // The registered states may hold task handles of the runtime: they go before it does.
  Runtime runtime;
  StateRegistry registry;
  Dispatcher dispatcher(runtime, registry, loop, events);

  auto ready = std::make_shared<BackendReady>();
  registry.manage(ready);

  // png_frames is kept apart from frames so the exit code can still ask the PNG sink whether a
  // write failed.
  std::shared_ptr<FrameSink> frames = std::make_shared<DiscardFrames>();
  std::shared_ptr<PngFrameSink> png_frames;
  if (options.frames_dir) {
    std::error_code ec;
    std::filesystem::create_directories(*options.frames_dir, ec);
    if (ec) {
      std::fprintf(stderr, "velto-headless: cannot create %s: %s\n", options.frames_dir->c_str(),
                   ec.message().c_str());
      return 2;
    }
    png_frames = std::make_shared<PngFrameSink>(*options.frames_dir);
    frames = png_frames;
  }

  if (options.backend == Backend::real) {
    auto start = real_backend_start();
    // An empty BackendStart means this build has no real backend; this exits with code 2, the same
    // as a frames folder that cannot be made.
    if (!start) {
      std::fprintf(stderr, "velto-headless: --backend=real is not available in this build\n");
      return 2;
    }
    start(BackendContext{runtime, registry, loop, events, ready, frames, options.audio_device});
  }

  // Input is read on a thread of its own; each line is dispatched on the main loop, in order.
  // The linger time starts once every line read has been dispatched.
  std::mutex linger_mutex;
  std::condition_variable linger_cv;
  bool dispatched_all = false;
  std::thread reader([&] {
    std::string line;
    for (LineRead read; (read = read_request_line(in, line, kMaxRequestBytes)) != LineRead::end;) {
      // Oversized lines are rejected with id null because no id is parsed from them; reading goes
      // on with the next line.
      if (read == LineRead::too_long) {
        loop.post([out] { LineResponder(out, IdText{"null"}).reject("invalid request: " + request_too_large_text()); });
        continue;
      }
      // Blank lines (only spaces, tabs and carriage returns) get no answer at all.
      if (blank(line)) continue;
      // The line is copied into the job because the reader reuses `line` for its next read.
      loop.post([&dispatcher, out, line] { handle_line(dispatcher, out, line); });
    }
    // The loop runs jobs in order, so this job runs only after every line posted before it. The
    // predicate wait below also covers a notify that comes before the wait starts.
    loop.post([&] {
      std::lock_guard lock(linger_mutex);
      dispatched_all = true;
      linger_cv.notify_all();
    });
    std::unique_lock lock(linger_mutex);
    linger_cv.wait(lock, [&] { return dispatched_all; });
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(options.linger_ms));
    loop.quit();
  });

  loop.run();  // until the reader quits it
  reader.join();
  out->close();
  runtime.shutdown();
  return png_frames && png_frames->failed() ? 1 : 0;
}

}  // namespace velto::headless
