#pragma once
// Files as devices write them (see make_fixtures.sh) and ffmpeg's decode of each as the reference:
// its pictures (.rgba, 160 x 120), their times (.times) and the container's start (.start). The
// picture a player shows at a time is the last one whose time from the container's start is at or
// before it, taken up to half a timeline frame early.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures.h"

namespace velto::media::testing {

struct DeviceFile {
  const char* name;
  double timeline_rate;
};
inline constexpr DeviceFile kDeviceFiles[] = {
    {"ts_h264_aac.ts", 25}, {"ts_mpeg2_mp2.ts", 25}, {"shifted.mkv", 25}, {"shifted.ts", 25},
    {"ts_one_key.ts", 25},  {"hevc_open_gop.ts", 25}, {"gaps.mp4", 25},   {"ntsc24.mp4", 24},
    {"opus_tail.webm", 25}, {"late_sound.mp4", 25}};

// The leading number of each line of a file made by ffprobe; lines without one are passed over.
inline std::vector<double> leading_numbers(const std::string& path) {
  std::ifstream in(path);
  std::vector<double> values;
  std::string line;
  while (std::getline(in, line)) {
    char* end = nullptr;
    const double value = std::strtod(line.c_str(), &end);
    if (end != line.c_str()) values.push_back(value);
  }
  return values;
}

// ffmpeg's pictures of a file and their times from the container's start.
struct Reference {
  std::string name;
  std::vector<double> times;

  explicit Reference(const std::string& file) : name(file) {
    const std::vector<double> start = leading_numbers(fixture(file + ".start"));
    for (double time : leading_numbers(fixture(file + ".times"))) {
      times.push_back(time - (start.empty() ? 0.0 : start[0]));
    }
  }
  // The picture a player shows at `seconds`, up to `early` seconds ahead; the first before it.
  std::size_t shown_at(double seconds, double early) const {
    std::size_t shown = 0;
    for (std::size_t k = 0; k < times.size(); ++k) {
      if (times[k] <= seconds + early + 0.001 + 1e-6) shown = k;  // times have six decimals
    }
    return shown;
  }
  // The picture shown at timeline frame `n` of a timeline at `rate` holding the file from its start.
  std::size_t shown_at_frame(std::int64_t n, double rate) const {
    return shown_at(static_cast<double>(n) / rate, 0.5 / rate);
  }
  std::vector<std::uint8_t> picture(std::size_t k) const {
    return oracle_frame(name, 160, 120, static_cast<std::int64_t>(k));
  }
  // Which of ffmpeg's pictures these pixels are; -1 for none.
  long which(const std::vector<std::uint8_t>& pixels) const {
    for (std::size_t k = 0; k < times.size(); ++k) {
      if (picture(k) == pixels) return static_cast<long>(k);
    }
    return -1;
  }
};

}  // namespace velto::media::testing
