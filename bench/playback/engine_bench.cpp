// Real-time playback through the engine itself, in direct mode (no frame cache): the real backend
// start-up (as velto-headless --backend=real runs it) on a 1920 x 1080 offscreen surface, a
// timeline of 1, 2 or 3 video tracks of 1080p30 H.264 (tracks 2 and 3 at 50 % with opacity 0.5),
// played from frame 0 by the engine's frame loop.
//
//   fast   the timeline plays at 1000 x speed, so that every tick is due at once and the loop runs
//          as fast as it can (it never skips a frame): frames presented per second.
//   paced  the timeline plays at its own 30 fps: a missed tick is a frame whose frame-ready came
//          after the next tick was due.
// The busy time per frame of each stage comes from the engine's stage totals (decode and
// conversion summed over tracks, on the blocking pool; upload; recording and submitting the draw)
// and from the surface (the GPU's uploads, drawing and read-back, which go in one submission,
// until the pixels are mapped; hand-over to the sink).
//
// Usage: velto_bench_engine_playback DATA_DIR [seconds]   (bench/playback/run.sh runs it)

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "playback_timeline.h"
#include "playing_frame_arrivals.h"
#include "real_engine.h"
#include "rework/engine/engine_commands.h"
#include "rework/engine/engine_state.h"

namespace {

using namespace velto;
using BenchClock = std::chrono::steady_clock;

constexpr double kFps = 30.0;

double ms_between(BenchClock::time_point a, BenchClock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Keeps the newest frame, as the window's sink does, and counts frames.
class CountingSink final : public FrameSink {
 public:
  void present_frame(PresentedFrame frame) override {
    std::lock_guard lock(mutex_);
    last_ = std::move(frame);
    ++count_;
  }
  std::uint64_t count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::optional<PresentedFrame> last_;
  std::uint64_t count_ = 0;
};


struct StageSnapshot {
  engine::StageTotals::Values engine;
  gpu::OffscreenSurface::PresentTotals surface;
};

struct Run {
  double seconds = 0;
  std::uint64_t presented = 0;
  std::vector<std::pair<std::int64_t, BenchClock::time_point>> arrivals;
  StageSnapshot before, after;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: velto_bench_engine_playback DATA_DIR [seconds]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const double seconds = argc > 2 ? std::atof(argv[2]) : 20.0;
  const auto frames = std::max<std::int64_t>(2, static_cast<std::int64_t>(seconds * kFps));
  setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);

  auto sink = std::make_shared<CountingSink>();
  bench::PlayingFrameArrivals events;
  auto backend = bench::RealEngine::start(1920, 1080, sink, events);
  if (!backend) return std::fprintf(stderr, "%s\n", backend.error().c_str()), 1;
  bench::RealEngine& real = **backend;
  const std::shared_ptr<GpuState>& gpu_state = real.gpu;
  gpu_state->set_preview_rect_locked(0, 0, 1920, 1080);

  model::MediaPool pool;
  for (int i = 0; i < 3; ++i) {
    model::MediaAsset asset;
    asset.id = "track" + std::to_string(i);
    asset.name = asset.id;
    asset.duration = seconds;
    asset.path = dir + "/track" + std::to_string(i) + ".mp4";
    pool.assets.push_back(asset);
  }
  std::shared_ptr<engine::EngineShared> shared;
  real.with_engine([&](EngineState& e) {
    engine::update_media_pool(e, pool);
    shared = e.shared();
  });
  const auto snapshot = [&] { return StageSnapshot{shared->stage_totals.values(), gpu_state->surface().present_totals()}; };

  // Plays the timeline of `tracks` from frame 0 to its end at `speed`.
  const auto play = [&](int tracks, double speed) {
    real.with_engine([&](EngineState& e) {
      engine::stop_playback(e);
      e.speed = speed;
      engine::update_timelines(e, {bench::playback_timeline(tracks, frames, kFps)});
      engine::seek_to(e, 0);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // decoders opened, first frame shown
    Run run;
    run.before = snapshot();
    const std::uint64_t presented = sink->count();
    const auto start = BenchClock::now();
    real.with_engine([&](EngineState& e) {
      engine::start_playback(e);
      events.watch(e.sequence());
    });
    run.arrivals = events.wait_stopped();
    run.seconds = ms_between(start, BenchClock::now()) / 1000.0;
    run.presented = sink->count() - presented;
    run.after = snapshot();
    return run;
  };

  std::printf("engine playback: %lld frames of a 1080p30 timeline, direct mode, 1920x1080 surface (%s)\n",
              static_cast<long long>(frames), std::getenv("VK_ICD_FILENAMES"));
  std::printf("busy ms per frame: decode and conv(ersion) summed over tracks (on the blocking pool, overlapping\n"
              "the drawing of the frame before); upload = committing the staged uploads; draw = recording and\n"
              "submitting the frame's uploads, drawing and read-back in one submission; readback = from that\n"
              "submission until the pixels are mapped (the GPU's copies and drawing included); handover = the\n"
              "sink's present_frame\n");
  std::printf("%6s %9s %8s %7s | %7s %6s %6s %6s %8s %8s\n", "tracks", "frames/s", "ms/frame", "missed", "decode",
              "conv", "upload", "draw", "readback", "handover");
  for (int tracks = 1; tracks <= 3; ++tracks) {
    const Run fast = play(tracks, 1000.0);
    const double n = static_cast<double>(std::max<std::uint64_t>(fast.presented, 1));
    const auto ms = [&](std::uint64_t a, std::uint64_t b) { return static_cast<double>(b - a) / 1e6 / n; };
    const auto& e0 = fast.before.engine;
    const auto& e1 = fast.after.engine;
    const auto& s0 = fast.before.surface;
    const auto& s1 = fast.after.surface;
    const double fps = static_cast<double>(fast.presented) / fast.seconds;

    const Run paced = play(tracks, 1.0);
    // Tick k is due one period after tick k - 1, counted from the first playing frame; its frame
    // misses when it arrives after tick k + 1 was due.
    int missed = 0;
    if (!paced.arrivals.empty()) {
      const auto period = std::chrono::duration<double>(1.0 / kFps);
      const auto first = paced.arrivals.front();
      for (const auto& [frame, at] : paced.arrivals) {
        const auto due = first.second + std::chrono::duration_cast<BenchClock::duration>(period * (frame - first.first + 1));
        if (at > due) ++missed;
      }
    }
    std::printf("%6d %9.1f %8.2f %7d | %7.2f %6.2f %6.2f %6.2f %8.2f %8.2f\n", tracks, fps, 1000.0 / fps, missed,
                ms(e0.decode_ns, e1.decode_ns), ms(e0.convert_ns, e1.convert_ns), ms(e0.upload_ns, e1.upload_ns),
                ms(e0.draw_ns, e1.draw_ns), ms(s0.readback_ns, s1.readback_ns),
                ms(s0.handover_ns, s1.handover_ns));
    std::printf("RESULT engine %d %.2f %d\n", tracks, fps, missed);
    std::fflush(stdout);
  }
  return 0;
}
