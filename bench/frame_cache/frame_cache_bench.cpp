// The GPU frame cache on the real backend start-up (offscreen 1280 x 720 surface):
//  1. warmer throughput: composites per second into a 1920 x 1080 canvas for 1, 2 and 3 tracks of
//     1080p30 H.264 (tracks 2 and 3 at 50 % scale and opacity 0.5), from a paused playhead, timed
//     from the first cached frame to the last of kWarmFrames;
//  2. seek responsiveness while the warmer fills: with playback paused, the time from seek_to to the
//     frame-ready of the presented frame (p50 / p95 over kSeeks seeks backwards through the
//     timeline, so that no target is cached), with the warmer idle (budget 0) and busy (it
//     composites ahead of each new playhead until the next seek);
//  3. playback from a warm cache: a one-second loop region warmed first, then 20 s of playback;
//     presented frames per second and missed ticks at 30 and 60 fps timelines.
// The reference (melt rendering the same composite to raw RGBA) runs in bench/frame_cache/run.sh.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame_ready_events.h"
#include "real_engine.h"
#include "rework/engine/engine_commands.h"
#include "rework/engine/engine_state.h"
#include "webgpu/gpu_state.h"

namespace {

using namespace velto;
using BenchClock = std::chrono::steady_clock;

constexpr std::int64_t kWarmFrames = 60;
constexpr int kSeeks = 30;
constexpr auto kSeekInterval = std::chrono::milliseconds(400);

// Counts the playing frame-ready payloads of one sequence, and notes when each sequence's first
// frame-ready came.
class FrameEvents final : public bench::FrameReadyEvents {
 public:
  void on_frame_ready(const nlohmann::json& value, BenchClock::time_point at) override {
    const auto sequence = value["sequence"].get<std::uint64_t>();
    if (value["playback"]["isPlaying"] == true && sequence == counted_sequence.load()) ++playing_frames;
    std::lock_guard lock(mutex_);
    first_ready_.try_emplace(sequence, at);
  }
  std::optional<BenchClock::time_point> first_ready(std::uint64_t sequence) {
    std::lock_guard lock(mutex_);
    auto found = first_ready_.find(sequence);
    return found == first_ready_.end() ? std::nullopt : std::optional(found->second);
  }
  std::atomic<std::uint64_t> counted_sequence{~0ULL};
  std::atomic<std::uint64_t> playing_frames{0};

 private:
  std::mutex mutex_;
  std::map<std::uint64_t, BenchClock::time_point> first_ready_;
};

model::Timeline timeline_of(std::size_t tracks, double fps) {
  model::Timeline timeline;
  timeline.id = "t";
  timeline.fps = fps;
  timeline.width = 1920;
  timeline.height = 1080;
  const char* names[] = {"a", "b", "c"};
  for (std::size_t i = 0; i < tracks; ++i) {
    model::VideoClip clip;
    clip.base.id = std::string("clip-") + names[i];
    clip.base.asset_id = names[i];
    clip.base.out_point = 300.0;
    if (i > 0) {
      model::Transform half;
      half.scale_x = 0.5;
      half.scale_y = 0.5;
      half.opacity = 0.5;
      half.x = i == 1 ? -480.0 : 480.0;
      half.y = i == 1 ? -270.0 : 270.0;
      clip.transform = half;
    }
    timeline.video_track.push_back(
        model::TimelineTrack{std::string("v") + names[i], names[i], {model::Clip{model::ClipKind::Video, clip}}});
  }
  return timeline;
}

bool wait_cached(GpuState& gpu, std::size_t count, std::chrono::seconds limit) {
  const auto give_up = BenchClock::now() + limit;
  while (gpu.frame_cache().size() < count) {
    if (BenchClock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: velto_bench_frame_cache A.mp4 B.mp4 C.mp4 (see bench/frame_cache/run.sh)\n");
    return 2;
  }
  FrameEvents events;
  auto backend = bench::RealEngine::start(1280, 720, std::make_shared<bench::DiscardFrames>(), events);
  if (!backend) return std::fprintf(stderr, "%s\n", backend.error().c_str()), 1;
  bench::RealEngine& real = **backend;
  const std::shared_ptr<GpuState>& gpu = real.gpu;
  gpu->set_preview_rect_locked(0, 0, 1280, 720);

  model::MediaPool pool;
  const char* names[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) {
    model::MediaAsset asset;
    asset.id = names[i];
    asset.name = names[i];
    asset.duration = 10.0;
    asset.path = argv[i + 1];
    pool.assets.push_back(asset);
  }
  constexpr std::uint32_t kBudgetMb = 1100;  // a little over 120 frames of 1920 x 1080
  real.with_engine([&](EngineState& e) { engine::update_media_pool(e, pool); });

  std::printf("warmer throughput, 1920 x 1080 canvas, %lld frames each\n", static_cast<long long>(kWarmFrames));
  for (std::size_t tracks = 1; tracks <= 3; ++tracks) {
    gpu->set_gpu_cache_budget(0);
    real.with_engine([&](EngineState& e) {
      engine::update_frame_cache_budget(e, 0);
      engine::update_timelines(e, {timeline_of(tracks, 30)});
      engine::seek_to(e, 0);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the paused frame is drawn
    gpu->set_gpu_cache_budget(kBudgetMb);  // the waiting warmer starts within 150 ms
    if (!wait_cached(*gpu, 1, std::chrono::seconds(60))) return std::fprintf(stderr, "no first composite\n"), 1;
    const auto first = BenchClock::now();
    if (!wait_cached(*gpu, kWarmFrames + 1, std::chrono::seconds(600))) return std::fprintf(stderr, "warming stalled\n"), 1;
    const double seconds = std::chrono::duration<double>(BenchClock::now() - first).count();
    std::printf("  %zu track(s): %6.1f composites/s\n", tracks, static_cast<double>(kWarmFrames) / seconds);
  }

  std::printf("seek to presented frame, paused, 3 tracks, %d seeks %lld ms apart\n", kSeeks,
              static_cast<long long>(kSeekInterval.count()));
  for (const bool busy : {false, true}) {
    gpu->set_gpu_cache_budget(0);
    real.with_engine([&](EngineState& e) {
      engine::update_timelines(e, {timeline_of(3, 30)});
      engine::seek_to(e, 299);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (busy) gpu->set_gpu_cache_budget(kBudgetMb);
    std::vector<double> waits;
    std::size_t composites = 0;
    for (int i = 0; i < kSeeks; ++i) {
      // Backwards through the timeline: the cache only holds frames after the last playhead.
      const std::int64_t target = 290 - i * 9;
      const std::size_t cached_before = gpu->frame_cache().size();
      const auto asked = BenchClock::now();
      std::uint64_t sequence = 0;
      real.with_engine([&](EngineState& e) {
        engine::seek_to(e, target);
        sequence = e.sequence();
      });
      std::optional<BenchClock::time_point> shown;
      while (!(shown = events.first_ready(sequence))) std::this_thread::sleep_for(std::chrono::microseconds(200));
      waits.push_back(std::chrono::duration<double, std::milli>(*shown - asked).count());
      std::this_thread::sleep_for(kSeekInterval);
      const std::size_t cached_after = gpu->frame_cache().size();
      composites += cached_after > cached_before ? cached_after - cached_before : 0;
    }
    std::printf("  warmer %s: p50 %6.1f ms, p95 %6.1f ms (frames cached between seeks: %zu)\n",
                busy ? "busy" : "idle", bench::percentile(waits, 0.5), bench::percentile(waits, 0.95), composites);
  }

  std::printf("playback from a warm cache (3 tracks, 1 s loop region), 20 s\n");
  for (double fps : {30.0, 60.0}) {
    const auto region = static_cast<std::int64_t>(fps);
    gpu->set_gpu_cache_budget(0);
    real.with_engine([&](EngineState& e) {
      engine::update_timelines(e, {timeline_of(3, fps)});
      engine::set_loop_region(e, model::LoopRegion{0, region});
      engine::set_loop_enabled(e, true);
      engine::seek_to(e, 0);
    });
    gpu->set_gpu_cache_budget(kBudgetMb);
    if (!wait_cached(*gpu, static_cast<std::size_t>(region), std::chrono::seconds(600))) {
      return std::fprintf(stderr, "warming stalled\n"), 1;
    }
    const std::uint64_t presented_before = gpu->surface().presented_count();
    std::uint64_t sequence = 0;
    real.with_engine([&](EngineState& e) {
      events.playing_frames = 0;
      events.counted_sequence = e.sequence() + 1;
      engine::start_playback(e);
      sequence = e.sequence();
    });
    const auto started = BenchClock::now();
    std::this_thread::sleep_for(std::chrono::seconds(20));
    const std::uint64_t frames = events.playing_frames.load();
    const double seconds = std::chrono::duration<double>(BenchClock::now() - started).count();
    const std::uint64_t presented = gpu->surface().presented_count() - presented_before;
    real.with_engine([&](EngineState& e) { engine::stop_playback(e); });
    const auto expected = static_cast<std::int64_t>(seconds * fps);
    std::printf("  %2.0f fps: %6.1f frames/s reported, %6.1f presented/s, missed ticks %lld of %lld (sequence %llu)\n",
                fps, static_cast<double>(frames) / seconds, static_cast<double>(presented) / seconds,
                static_cast<long long>(std::max<std::int64_t>(0, expected - static_cast<std::int64_t>(frames))),
                static_cast<long long>(expected), static_cast<unsigned long long>(sequence));
    real.with_engine([&](EngineState& e) { engine::set_loop_enabled(e, false); });
  }
  return 0;
}
