#pragma once
// What this process's output stream of a given name hands the device, block by block: the test
// program stands in for cubeb_stream_init (output_tap.cpp) and wraps the data callback of the
// stream so named, so a test sees exactly what the program wrote to the device, each block with
// the time the device asked for it, whatever the sound server later made of it (silence it put in on
// an underrun, say). Only 32-bit float output streams are tapped.

#include <chrono>
#include <functional>
#include <span>
#include <string>

namespace velto::audio::testing {

class OutputTap {
 public:
  using Block = std::function<void(std::chrono::steady_clock::time_point at, std::span<const float> interleaved)>;

  // Taps the streams named `stream` that open while the tap lives; the handler runs on each such
  // stream's device thread and must outlive the streams. One tap at a time.
  OutputTap(std::string stream, Block on_block);
  ~OutputTap();
  OutputTap(const OutputTap&) = delete;
  OutputTap& operator=(const OutputTap&) = delete;
};

}  // namespace velto::audio::testing
