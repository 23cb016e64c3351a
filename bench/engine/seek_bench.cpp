// Seek latency: the time from seek_to to the frame-ready of the presented frame, over 50 random
// seeks (each more than a second from the one before, so every one seeks) in a 1080p H.264 file
// with 60-frame GOPs, on the real backend start-up with an offscreen 1280 x 720 surface. The floor,
// measured in the same run on the same targets: our own decoder's time to decode from the
// preceding key frame to the target and convert it to RGBA. Run through bench/engine/run.sh.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame_ready_events.h"
#include "real_engine.h"
#include "rework/engine/engine_commands.h"
#include "rework/engine/engine_state.h"
#include "rework/video/decoded_frame.h"
#include "rework/video/video_decoder.h"

namespace {

using namespace velto;
using BenchClock = std::chrono::steady_clock;

double ms_since(BenchClock::time_point start) {
  return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

// Wakes the bench when the frame-ready of a sequence arrives.
class FrameEvents final : public bench::FrameReadyEvents {
 public:
  void on_frame_ready(const nlohmann::json& value, BenchClock::time_point) override {
    std::lock_guard lock(mutex_);
    last_sequence_ = value["sequence"].get<std::uint64_t>();
    changed_.notify_all();
  }
  bool wait_for(std::uint64_t sequence) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return last_sequence_ >= sequence; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t last_sequence_ = 0;
};

std::vector<std::int64_t> far_targets(std::size_t count, std::int64_t frames) {
  std::mt19937 random(13);
  std::uniform_int_distribution<std::int64_t> pick(0, frames - 1);
  std::vector<std::int64_t> targets;
  std::int64_t last = -1000;
  while (targets.size() < count) {
    const std::int64_t i = pick(random);
    if (std::llabs(i - last) <= 45) continue;  // more than 1.5 s away: a real seek
    targets.push_back(i);
    last = i;
  }
  return targets;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velto_bench_seek FILE.mp4 (see bench/engine/run.sh)\n");
    return 2;
  }
  const std::string file = argv[1];
  constexpr std::int64_t kFrames = 300;  // 10 s at 30 fps
  const std::vector<std::int64_t> targets = far_targets(50, kFrames);

  // The floor: a decoder that seeks to each target from more than a second away.
  std::vector<double> floor_ms;
  {
    auto decoder = media::VideoDecoder::open(file);
    if (!decoder) return std::fprintf(stderr, "%s\n", decoder.error().c_str()), 1;
    std::int64_t previous = kFrames - 1;
    (void)decoder->get_at(previous);
    for (std::int64_t target : targets) {
      const auto start = BenchClock::now();
      auto frame = decoder->get_at(target);
      if (!frame) return std::fprintf(stderr, "%s\n", frame.error().c_str()), 1;
      auto rgba = media::to_decoded_frame(**frame);
      if (!rgba) return std::fprintf(stderr, "%s\n", rgba.error().c_str()), 1;
      floor_ms.push_back(ms_since(start));
    }
  }

  // The engine on the real start-up.
  FrameEvents events;
  auto backend = bench::RealEngine::start(1280, 720, std::make_shared<bench::DiscardFrames>(), events);
  if (!backend) return std::fprintf(stderr, "%s\n", backend.error().c_str()), 1;
  bench::RealEngine& real = **backend;

  model::MediaPool pool;
  model::MediaAsset asset;
  asset.id = "hd";
  asset.name = "hd";
  asset.duration = 10.0;
  asset.path = file;
  pool.assets.push_back(asset);
  model::Timeline timeline;
  timeline.fps = 30;
  timeline.width = 1920;
  timeline.height = 1080;
  model::VideoClip clip;
  clip.base.id = "c";
  clip.base.asset_id = "hd";
  clip.base.out_point = static_cast<double>(kFrames);
  timeline.video_track.push_back(model::TimelineTrack{"v1", "V1", {model::Clip{model::ClipKind::Video, clip}}});
  std::uint64_t sequence = 0;
  real.with_engine([&](EngineState& e) {
    engine::update_media_pool(e, pool);
    engine::update_timelines(e, {timeline});
    engine::seek_to(e, kFrames - 1);
    sequence = e.sequence();
  });
  events.wait_for(sequence);

  std::vector<double> seek_ms;
  for (std::int64_t target : targets) {
    const auto start = BenchClock::now();
    real.with_engine([&](EngineState& e) {
      engine::seek_to(e, target);
      sequence = e.sequence();
    });
    if (!events.wait_for(sequence)) return std::fprintf(stderr, "no frame for seek to %lld\n", static_cast<long long>(target)), 1;
    seek_ms.push_back(ms_since(start));
  }

  const double floor50 = bench::percentile(floor_ms, 0.5), floor95 = bench::percentile(floor_ms, 0.95);
  const double seek50 = bench::percentile(seek_ms, 0.5), seek95 = bench::percentile(seek_ms, 0.95);
  std::printf("seek latency over %zu random seeks, 1080p H.264, 60-frame GOPs\n", targets.size());
  std::printf("  seek_to -> presented frame: p50 %.1f ms, p95 %.1f ms\n", seek50, seek95);
  std::printf("  decode floor (key frame -> target, RGBA): p50 %.1f ms, p95 %.1f ms\n", floor50, floor95);
  std::printf("  ratio to the floor: p50 %.2f, p95 %.2f\n", seek50 / floor50, seek95 / floor95);
  return 0;
}
