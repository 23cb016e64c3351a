// Frame costs of the compositor on a 1920 × 1080 surface: render_locked + present with 1, 4 and 8
// clip visuals, and the upload of a 1080p frame at the same size and at a new size. The reference,
// timed in the same run, is a frame with an empty draw list (clear and present only). The readback
// part of presenting (copy to the mapped buffer, wait, map) is shown on its own.

#include "offscreen_window.h"
#include "webgpu/gpu_startup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace velto::gpu;
using Clock = std::chrono::steady_clock;

// Each timed loop runs kWarmup + kRuns frames. The first five are timed but dropped, so 40 samples
// reach the figures.
constexpr int kWarmup = 5;
constexpr int kRuns = 40;

struct Figures {
  double median_ms = 0;
  double p95_ms = 0;
};

// Takes the samples by value because it sorts them, then picks by nearest rank: index q·(n−1),
// rounded half up. With 40 samples the median is index 20 (0.5·39+0.5 = 20) and p95 is index 37
// (0.95·39+0.5 = 37.55).
Figures summarise(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) { return ms[static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1) + 0.5)]; };
  return {at(0.5), at(0.95)};
}

struct Sample {
  std::vector<double> total;
  std::vector<double> readback;
};

// Times the whole call of frame on the steady clock. After each kept frame it also reads the
// surface's last readback time, converting nanoseconds to milliseconds. That figure only means
// something when the frame presented.
Sample time_frames(GpuState& state, const std::function<void()>& frame) {
  Sample sample;
  for (int i = 0; i < kWarmup + kRuns; ++i) {
    const auto started = Clock::now();
    frame();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    if (i < kWarmup) continue;
    sample.total.push_back(ms);
    sample.readback.push_back(static_cast<double>(state.surface().last_readback_ns()) / 1e6);
  }
  return sample;
}

void print_row(const std::string& name, const Sample& sample, bool with_readback) {
  const Figures total = summarise(sample.total);
  std::printf("%-34s median %8.2f ms   p95 %8.2f ms", name.c_str(), total.median_ms, total.p95_ms);
  if (with_readback) {
    const Figures readback = summarise(sample.readback);
    std::printf("   (readback median %6.2f ms, p95 %6.2f ms)", readback.median_ms, readback.p95_ms);
  }
  std::printf("\n");
}

// Byte i is i·7 + seed, wrapping modulo 256, with four bytes per pixel; the seed gives each clip
// different content. std::size_t{width} widens the value before multiplying.
std::vector<std::uint8_t> frame_pixels(std::uint32_t width, std::uint32_t height, std::uint8_t seed) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return pixels;
}

}  // namespace

int main() {
  // The final 0 keeps any driver manifest already set in the environment, and the printed header
  // shows which one was used.
  setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
  auto started = start_gpu(velto::bench::offscreen_window(1920, 1080));
  if (!started) {
    std::fprintf(stderr, "bench: %s\n", started.error().c_str());
    return 1;
  }
  GpuState& state = **started;
  state.set_preview_rect_locked(0, 0, 1920, 1080);
  std::printf("compositor on a 1920x1080 surface, %d frames after %d warm-up, VK_ICD_FILENAMES=%s\n", kRuns,
              kWarmup, std::getenv("VK_ICD_FILENAMES"));

  const auto render = [&] { state.render(); };
  state.set_active_clips({});
  print_row("reference: empty draw list", time_frames(state, render), true);

  ClipTransform half;
  half.opacity = 0.5F;
  // Ids clip-0 up to clip-(count−1) are uploaded again on each pass, so the active list holds
  // exactly count clips, all at half opacity.
  for (int count : {1, 4, 8}) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
      ids.push_back("clip-" + std::to_string(i));
      state.upload_clip_frame(ids.back(), frame_pixels(1920, 1080, static_cast<std::uint8_t>(i)), 1920, 1080, half, false);
    }
    state.set_active_clips(ids);
    print_row("render_locked + present, " + std::to_string(count) + " clip" + (count > 1 ? "s" : ""),
              time_frames(state, render), true);
  }

  state.set_active_clips({"upload"});
  const auto same = frame_pixels(1920, 1080, 1);
  const auto other = frame_pixels(1920, 1088, 2);
  // This first 1920x1080 upload happens outside timing, so the same-size row measures only repeat
  // uploads at an existing size.
  state.upload_clip_frame("upload", same, 1920, 1080, ClipTransform{}, false);
  print_row("upload 1080p, same size", time_frames(state, [&] {
              state.upload_clip_frame("upload", same, 1920, 1080, ClipTransform{}, false);
            }), false);
  // flip starts false, so the first timed call uses the 1088-row frame, which differs from the
  // primed 1080. Every call therefore changes size. Both upload rows skip the readback figures
  // because they never present.
  bool flip = false;
  print_row("upload 1080p, new size each time", time_frames(state, [&] {
              flip = !flip;
              if (flip) {
                state.upload_clip_frame("upload", other, 1920, 1088, ClipTransform{}, false);
              } else {
                state.upload_clip_frame("upload", same, 1920, 1080, ClipTransform{}, false);
              }
            }), false);
  return 0;
}
