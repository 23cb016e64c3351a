// Software decoding beside a hardware device: decodes every picture of a file in one process whose
// hardware device is the given type (one the device cannot decode the file with) or none, and
// prints the wall and CPU time of the best of `rounds` runs. Run through
// bench/media/run_device_fallback.sh, which compares the two in the same run.
//   device_fallback FILE vulkan|none [rounds]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rework/video/hw_device.h"
#include "rework/video/video_decoder.h"

namespace {

namespace media = velto::media;
using Clock = std::chrono::steady_clock;

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: device_fallback FILE vulkan|none [rounds]\n");
    return 2;
  }
  const std::string file = argv[1];
  const bool with_device = std::strcmp(argv[2], "vulkan") == 0;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  media::choose_hw_device_type(with_device ? AV_HWDEVICE_TYPE_VULKAN : AV_HWDEVICE_TYPE_NONE);
  if (with_device && media::shared_hw_device() == nullptr) {
    std::fprintf(stderr, "device_fallback: the Vulkan device did not open\n");
    return 1;
  }
  double best_wall = 0.0, best_cpu = 0.0;
  std::int64_t frames = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto start = Clock::now();
    const double cpu_start = cpu_seconds();
    auto decoder = media::VideoDecoder::open(file);
    if (!decoder) return std::fprintf(stderr, "%s\n", decoder.error().c_str()), 1;
    std::int64_t index = 0;
    while (decoder->get_at(index)) ++index;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpu_seconds() - cpu_start;
    if (round == 0 || wall < best_wall) {
      best_wall = wall;
      best_cpu = cpu;
    }
    frames = index;
  }
  std::printf("%-6s %lld frames  wall %.3f s  cpu %.3f s  cpu/wall %.2f\n", with_device ? "device" : "none",
              static_cast<long long>(frames), best_wall, best_cpu, best_cpu / best_wall);
  return frames > 0 ? 0 : 1;
}
