#pragma once
// A FrameSink that writes each presented frame as DIR/frame-<n>.png, n counting from 1: the
// headless host's `--frames DIR`. Writes on the presenting thread; a failed write prints one line.

#include "base/frame_sink.h"
#include "base/result.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace velto::gpu {

// An 8-bit RGBA PNG of the frame (BGRA reordered, row padding dropped).
Result<std::vector<std::uint8_t>> encode_png(const PresentedFrame& frame);

class PngFrameWriter final : public FrameSink {
 public:
  explicit PngFrameWriter(std::filesystem::path directory);
  void present_frame(PresentedFrame frame) override;
  std::uint64_t written() const;

 private:
  std::filesystem::path directory_;
  mutable std::mutex mutex_;
  std::uint64_t next_ = 1;
};

}  // namespace velto::gpu
