#pragma once
// Writes each presented frame as <dir>/frame-<n>.png, n counting from 1 (RGBA, 8 bits a channel),
// each whole at once: written beside it under a hidden name (.frame-<n>.png.part) and renamed. The
// first frame that cannot be written (a full disk, a folder that cannot be written) is reported on
// standard error with the system's reason, and no frame is written after it.
//
// Threads: any thread; frames are numbered in the order present_frame is entered.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/frame_sink.h"
#include "base/result.h"

namespace velto::headless {

class PngFrameSink final : public FrameSink {
 public:
  explicit PngFrameSink(std::filesystem::path dir) : dir_(std::move(dir)) {}
  void present_frame(PresentedFrame frame) override;
  // Whether a frame could not be written (no frame is written after it).
  bool failed() const { return failed_.load(std::memory_order_acquire); }

 private:
  std::filesystem::path dir_;
  std::atomic<std::uint64_t> count_{0};
  std::atomic<bool> failed_{false};
};

// The PNG file bytes of `frame` (uncompressed deflate: simple, lossless, no library needed).
// Fails when the frame's size or stride does not match its pixels.
Result<std::vector<std::uint8_t>> encode_png(const PresentedFrame& frame);

}  // namespace velto::headless
