#pragma once
// What the headless engine suites share: a scratch folder, the ffmpeg tool, and the PNG frames that
// velto-headless --frames writes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velto::testing {

// A fresh folder under the system's temporary folder, removed with its contents.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs the ffmpeg tool quietly with `args`; true when it succeeded.
bool ffmpeg(const std::string& args);

std::vector<std::uint8_t> read_all(const std::filesystem::path& path);

// The highest-numbered frame-<n>.png of `dir`, once no new one has appeared for a while.
std::filesystem::path latest_frame(const std::filesystem::path& dir);

// RGBA of a PNG, decoded by ffmpeg into raw bytes (through a file in `scratch`).
std::vector<std::uint8_t> png_pixels(const std::filesystem::path& png, const std::filesystem::path& scratch);

}  // namespace velto::testing
