/*
 * Opens a cubeb context and an input-only stream on the default source as 48000 Hz stereo 32-bit
 * floats with a 256-frame latency request, then starts it. Cubeb's thread calls data for each
 * block, which adds the frame count to an atomic counter and hands the samples, stamped with the
 * callback's start time, to the handler. close stops and destroys the stream; the destructor then
 * destroys the context. wait_for_running_sink polls that counter.
 */
#include "monitor_capture.h"

#include <thread>

#include <cubeb/cubeb.h>

namespace velto::audio::testing {

Result<std::unique_ptr<MonitorCapture>> MonitorCapture::open(Block on_block) {
  std::unique_ptr<MonitorCapture> capture(new MonitorCapture(std::move(on_block)));
  int rv = cubeb_init(&capture->context_, "Velto monitor capture", nullptr);
  if (rv != CUBEB_OK) {
    // Nulled so the destructor skips cubeb_destroy on a context that failed to open.
    capture->context_ = nullptr;
    return fail("no audio back end for the capture (cubeb error " + std::to_string(rv) + ")");
  }
  cubeb_stream_params params{};
  params.format = CUBEB_SAMPLE_FLOAT32NE;
  params.rate = kRate;
  params.channels = kChannels;
  params.layout = CUBEB_LAYOUT_STEREO;
  // The user pointer is the heap object owned by the unique_ptr, so moving the pointer out on
  // return leaves it valid.
  rv = cubeb_stream_init(capture->context_, &capture->stream_, "monitor capture", nullptr, &params, nullptr, nullptr,
                         256, &MonitorCapture::data, [](cubeb_stream*, void*, cubeb_state) {}, capture.get());
  if (rv != CUBEB_OK) {
    capture->stream_ = nullptr;
    return fail("the capture stream does not open (cubeb error " + std::to_string(rv) + ")");
  }
  rv = cubeb_stream_start(capture->stream_);
  // Returning the failure destroys capture, and its destructor stops and destroys the stream
  // opened above.
  if (rv != CUBEB_OK) return fail("the capture stream does not start (cubeb error " + std::to_string(rv) + ")");
  return capture;
}

MonitorCapture::~MonitorCapture() {
  close();
  if (context_ != nullptr) cubeb_destroy(context_);
}

void MonitorCapture::close() {
  if (stream_ == nullptr) return;
  cubeb_stream_stop(stream_);
  cubeb_stream_destroy(stream_);
  stream_ = nullptr;
}

double MonitorCapture::input_latency() const {
  std::uint32_t frames = 0;
  if (stream_ == nullptr || cubeb_stream_get_input_latency(stream_, &frames) != CUBEB_OK) return 0.0;
  // For example, 2400 frames / 48000 = 0.05 s.
  return static_cast<double>(frames) / kRate;
}

long MonitorCapture::data(cubeb_stream*, void* user, const void* input, void*, long frames) {
  auto* self = static_cast<MonitorCapture*>(user);
  // Read before the checks so the stamp is the callback's start.
  const auto now = std::chrono::steady_clock::now();
  if (input == nullptr || frames <= 0) return frames;
  self->captured_.fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_relaxed);
  self->on_block_(now, std::span<const float>(static_cast<const float*>(input),
                                              static_cast<std::size_t>(frames) * kChannels));
  return frames;
}

bool wait_for_running_sink(const MonitorCapture& capture, const std::shared_ptr<AudioMixer>& mixer,
                           std::chrono::steady_clock::duration deadline) {
  const auto give_up = std::chrono::steady_clock::now() + deadline;
  const std::uint64_t from = capture.frames_captured();
  while (std::chrono::steady_clock::now() < give_up) {
    // kRate / 5 = 9600 frames (0.2 s) counted from the call's baseline.
    const bool running = capture.frames_captured() - from >= MonitorCapture::kRate / 5;
    // Without a mixer, a running sink alone suffices.
    if (running && (!mixer || mixer->output_latency() > 0.0)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace velto::audio::testing
