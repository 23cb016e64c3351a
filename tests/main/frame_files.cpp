/*
 * Holds the file helpers of the headless suites. `ScratchDir` makes a unique temporary folder and
 * removes it with its contents. `ffmpeg` runs the tool through the shell. `latest_frame` waits for
 * the frames folder to stop growing, and `png_pixels` decodes a PNG to raw RGBA through a file in
 * a scratch folder.
 */
#include "frame_files.h"

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

namespace velto::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "velto-headless-XXXXXX").string();
  // `mkdtemp` replaces the trailing `XXXXXX` in place in the string's own buffer and creates the
  // folder.
  path_ = ::mkdtemp(pattern.data());
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, ec);
}

bool ffmpeg(const std::string& args) {
  // True only when the shell command exits with status 0.
  return std::system(("ffmpeg -hide_banner -loglevel error -nostdin -y " + args).c_str()) == 0;
}

std::vector<std::uint8_t> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path latest_frame(const fs::path& dir) {
  std::size_t count = 0;
  // Polls every 60 ms until five polls in a row see the same PNG count. Taking that count as the
  // highest frame number assumes frames are numbered from 1 without gaps.
  for (int still = 0; still < 5;) {
    std::size_t now = 0;
    for (const auto& entry : fs::directory_iterator(dir)) now += entry.path().extension() == ".png" ? 1 : 0;
    still = now == count ? still + 1 : 0;
    count = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  return dir / ("frame-" + std::to_string(count) + ".png");
}

std::vector<std::uint8_t> png_pixels(const fs::path& png, const fs::path& scratch) {
  const fs::path raw = scratch / "decoded.rgba";
  // A failed decode gives an empty vector; every call writes the same `decoded.rgba`.
  if (!ffmpeg("-i '" + png.string() + "' -pix_fmt rgba -f rawvideo '" + raw.string() + "'")) return {};
  return read_all(raw);
}

}  // namespace velto::testing
