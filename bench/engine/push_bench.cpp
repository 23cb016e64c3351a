// Playback while pushes arrive: a 30 fps timeline of three 1080p H.264 tracks (60-frame GOPs, three
// different files) and one audio track, played for 6 s on the real backend start-up (offscreen
// 1280 x 720 surface, both frame caches at the page's default budget of 1024 MiB), while the bench
// pushes the same timelines, or the project, again every 50, 30 or 10 ms (as a collaborator's
// edits elsewhere, or a drag at pointer rate, do), or the audio track states (a mute) every 30 ms.
// Reference, in the same run: the same 6 s without pushes (first, and again last). Figures: the
// playhead's progress, as a share of the frames real time had due, and the frames shown (playing
// frame-ready payloads with a new frame). VELTO_BENCH_BUDGET_MB sets both caches' budget instead
// (0: direct mode, no cache warmer); VELTO_BENCH_ONLY=TEXT runs only the cases whose name holds
// TEXT, after the reference. Run through bench/engine/run_pushes.sh, which also runs an earlier
// build for a before/after table: this file uses only what the engine has long offered, so that
// it builds against earlier commits.
//   velto_bench_pushes HD1.mp4 HD2.mp4 HD3.mp4 SOUND.wav

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame_ready_events.h"
#include "real_engine.h"
#include "rework/engine/engine_commands.h"
#include "rework/engine/engine_state.h"

namespace {

using namespace velto;
using BenchClock = std::chrono::steady_clock;

// Counts the playing frame-ready payloads that show a frame other than the one before.
class FrameEvents final : public bench::FrameReadyEvents {
 public:
  void on_frame_ready(const nlohmann::json& value, BenchClock::time_point) override {
    std::lock_guard lock(mutex_);
    last_sequence_ = std::max(last_sequence_, value["sequence"].get<std::uint64_t>());
    if (!counting_ || !value["playback"]["isPlaying"].get<bool>()) return;
    const auto frame = value["playback"]["currentFrame"].get<std::int64_t>();
    if (frame != last_frame_) ++shown_;
    last_frame_ = frame;
  }
  void start_counting(std::int64_t from) {
    std::lock_guard lock(mutex_);
    counting_ = true;
    shown_ = 0;
    last_frame_ = from;
  }
  std::uint64_t stop_counting() {
    std::lock_guard lock(mutex_);
    counting_ = false;
    return shown_;
  }
  bool seen(std::uint64_t sequence) {
    std::lock_guard lock(mutex_);
    return last_sequence_ >= sequence;
  }

 private:
  std::mutex mutex_;
  bool counting_ = false;
  std::uint64_t shown_ = 0;
  std::uint64_t last_sequence_ = 0;
  std::int64_t last_frame_ = 0;
};

enum class Push { none, timelines, project, audio_states };

struct Case {
  const char* name;
  Push push;
  std::chrono::milliseconds every;
};

model::Clip video_clip(const std::string& id, const std::string& asset, double frames) {
  model::VideoClip clip;
  clip.base.id = id;
  clip.base.asset_id = asset;
  clip.base.out_point = frames;
  return model::Clip{model::ClipKind::Video, clip};
}

model::Clip audio_clip(const std::string& id, const std::string& asset, double frames) {
  model::AudioClip clip;
  clip.base.id = id;
  clip.base.asset_id = asset;
  clip.base.out_point = frames;
  return model::Clip{model::ClipKind::Audio, clip};
}

model::MediaAsset asset_of(const std::string& id, const char* path) {
  model::MediaAsset asset;
  asset.id = id;
  asset.name = id;
  asset.duration = 10.0;
  asset.path = path;
  return asset;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: velto_bench_pushes HD1.mp4 HD2.mp4 HD3.mp4 SOUND.wav (see bench/engine/run_pushes.sh)\n");
    return 2;
  }
  constexpr double kFps = 30.0;
  constexpr auto kPlay = std::chrono::seconds(6);
  const double due = kFps * static_cast<double>(kPlay.count());
  FrameEvents events;
  auto backend = bench::RealEngine::start(1280, 720, std::make_shared<bench::DiscardFrames>(), events);
  if (!backend) return std::fprintf(stderr, "%s\n", backend.error().c_str()), 1;
  bench::RealEngine& real = **backend;
  real.gpu->set_preview_rect_locked(0, 0, 1280, 720);

  model::MediaPool pool;
  model::Timeline timeline;
  timeline.id = "t";
  timeline.fps = kFps;
  timeline.width = 1920;
  timeline.height = 1080;
  for (int track = 1; track <= 3; ++track) {
    const std::string n = std::to_string(track);
    pool.assets.push_back(asset_of("hd" + n, argv[track]));
    timeline.video_track.push_back(
        model::TimelineTrack{"v" + n, "V" + n, {video_clip("c" + n, "hd" + n, 10.0 * kFps)}});
  }
  pool.assets.push_back(asset_of("sound", argv[4]));
  timeline.audio_track.push_back(model::TimelineTrack{"a1", "A1", {audio_clip("s", "sound", 10.0 * kFps)}});
  model::Project project;
  project.id = "p";
  project.name = "bench";
  project.fps = kFps;
  project.width = 1920;
  project.height = 1080;
  const std::uint32_t budget = std::getenv("VELTO_BENCH_BUDGET_MB") ? static_cast<std::uint32_t>(std::atoi(std::getenv("VELTO_BENCH_BUDGET_MB"))) : 1024;
  real.gpu->set_gpu_cache_budget(budget);
  real.with_engine([&](EngineState& e) {
    engine::update_frame_cache_budget(e, budget);
    engine::update_project(e, project);
    engine::update_media_pool(e, pool);
    engine::update_timelines(e, {timeline});
  });

  const Case cases[] = {
      {"no pushes (reference)", Push::none, std::chrono::milliseconds(0)},
      {"timelines every 50 ms", Push::timelines, std::chrono::milliseconds(50)},
      {"timelines every 30 ms", Push::timelines, std::chrono::milliseconds(30)},
      {"timelines every 10 ms", Push::timelines, std::chrono::milliseconds(10)},
      {"project every 50 ms", Push::project, std::chrono::milliseconds(50)},
      {"project every 30 ms", Push::project, std::chrono::milliseconds(30)},
      {"project every 10 ms", Push::project, std::chrono::milliseconds(10)},
      {"audio mute every 30 ms", Push::audio_states, std::chrono::milliseconds(30)},
      // The machine's load changes while the cases run: the reference again, to see by how much.
      {"no pushes (again)", Push::none, std::chrono::milliseconds(0)},
  };
  std::printf("playback for %lld s at %.0f fps (%.0f frames due), three 1080p H.264 tracks, while pushes arrive\n",
              static_cast<long long>(kPlay.count()), kFps, due);
  std::printf("%-24s %8s %8s %8s %9s %12s\n", "pushes", "pushes", "playhead", "shown", "real time", "vs reference");
  double reference = 0.0;
  const char* only = std::getenv("VELTO_BENCH_ONLY");  // the cases whose name holds this text (and the reference)
  for (const Case& c : cases) {
    if (only != nullptr && c.push != Push::none && std::string(c.name).find(only) == std::string::npos) continue;
    std::uint64_t sequence = 0;
    real.with_engine([&](EngineState& e) {
      engine::stop_playback(e);
      engine::seek_to(e, 0);
      sequence = e.sequence();
    });
    while (!events.seen(sequence)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the warmer fills ahead, as it would when paused
    events.start_counting(0);
    const auto started = BenchClock::now();
    real.with_engine([](EngineState& e) { engine::start_playback(e); });
    std::atomic<bool> done{false};
    int pushes = 0;
    std::thread pusher([&] {
      if (c.push == Push::none) return;
      bool muted = false;
      for (auto next = started + c.every; !done.load(); next += c.every) {
        std::this_thread::sleep_until(next);
        if (done.load()) break;
        real.with_engine([&](EngineState& e) {
          if (c.push == Push::timelines) {
            engine::update_timelines(e, {timeline});
          } else if (c.push == Push::project) {
            engine::update_project(e, project);
          } else {
            muted = !muted;
            model::AudioTrackUiStates states;
            states["a1"] = model::AudioTrackUiState{muted, false};
            engine::update_audio_track_ui_state(e, states);
          }
        });
        ++pushes;
      }
    });
    std::this_thread::sleep_until(started + kPlay);
    std::int64_t playhead = 0;
    real.with_engine([&](EngineState& e) { playhead = e.current_frame(); });
    done = true;
    pusher.join();
    const std::uint64_t shown = events.stop_counting();
    if (c.push == Push::none && reference == 0.0) reference = static_cast<double>(playhead);
    std::printf("%-24s %8d %8lld %8llu %8.0f%% %11.2fx\n", c.name, pushes, static_cast<long long>(playhead),
                static_cast<unsigned long long>(shown), 100.0 * static_cast<double>(playhead) / due,
                reference > 0 ? static_cast<double>(playhead) / reference : 0.0);
    std::fflush(stdout);
  }
  real.with_engine([](EngineState& e) { engine::stop_playback(e); });
  return 0;
}
