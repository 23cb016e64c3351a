// Playback with the frame caches against playback without them, in one run: a timeline of three
// 1080p30 H.264 tracks (three different files) and one sound track, played on the real backend
// start-up (offscreen 1280 x 720 surface, preview rectangle over all of it) on canvases of
// 1920 x 1080, 3840 x 2160 and 7680 x 4320 at 24 and 60 fps, with both caches' budget at 0 MiB
// (direct drawing, no cache warmer: the reference), 64, 1024 and 4096 MiB, quiet and beside busy
// loops (VELTO_BENCH_BUSY threads spinning, 4 by default). Each row: the warmer fills ahead for
// 0.5 s while paused (as it does before the user presses play), then playback runs for
// VELTO_BENCH_SECONDS (3 by default). Figures: the playhead's progress as a share of the frames
// real time had due, that share against the direct row of the same canvas, rate and load, and
// the sound's silent stretches: the bench pulls the engine's mixer itself, 10 ms at a time at
// real-time pace, as an output device would, and counts, from 300 ms after playback started (the
// sound's start), the stretches of pulls that were all silence (the sound is a steady tone) and
// their total length; sound that never started is one stretch as long as the row.
// Then two tables at 60 fps on the first two canvases, budgets 0 (direct) and 1024 MiB, quiet: a
// loop region of 2 s played again and again (each pass's share of real time, counting only the
// later passes that kept time, not those racing to catch up: whether a region played again comes
// from the cache), and seeks back into a stretch just played (the time from each seek
// to its frame-ready); then seeks 2 to 7 frames behind the pause with budgets 0 and 64 MiB (what a
// full cache keeps of the frames just played). VELTO_BENCH_ONLY=TEXT runs only the rows whose label holds TEXT (several
// texts separated by '|', e.g. "region|seek back"). Run through
// bench/engine/run_budgets.sh, which also runs an earlier build for a before/after table: this
// file uses only what the engine has long offered, so that it builds against earlier commits.
//   velto_bench_budgets HD1.mp4 HD2.mp4 HD3.mp4 SOUND.wav

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame_ready_events.h"
#include "real_engine.h"
#include "rework/audio_output/audio_mixer.h"
#include "rework/engine/engine_commands.h"
#include "rework/engine/engine_state.h"
#include "rework/engine_audio/engine_audio.h"
#include "runtime/ordered_lock.h"
#include "webgpu/engine_gpu_target.h"
#include "with_engine.h"

namespace {

using namespace velto;
using BenchClock = std::chrono::steady_clock;

class LastSequence final : public bench::FrameReadyEvents {
 public:
  // A playing frame-ready: its time and frame.
  struct Shown {
    BenchClock::time_point at;
    std::int64_t frame = 0;
  };
  void on_frame_ready(const nlohmann::json& value, BenchClock::time_point at) override {
    std::uint64_t seen = last_.load();
    const auto sequence = value["sequence"].get<std::uint64_t>();
    while (seen < sequence && !last_.compare_exchange_weak(seen, sequence)) {
    }
    if (!value["playback"]["isPlaying"].get<bool>()) return;
    std::lock_guard lock(mutex_);
    shown_.push_back(Shown{at, value["playback"]["currentFrame"].get<std::int64_t>()});
  }
  bool seen(std::uint64_t sequence) const { return last_.load() >= sequence; }
  // The playing frame-readies since the last call.
  std::vector<Shown> take_shown() {
    std::lock_guard lock(mutex_);
    return std::exchange(shown_, {});
  }

 private:
  std::atomic<std::uint64_t> last_{0};
  std::mutex mutex_;
  std::vector<Shown> shown_;
};

// Pulls the mixer as a device would: 10 ms of sound every 10 ms of real time. While counting, it
// records the silent stretches from a given moment on.
class Listener {
 public:
  explicit Listener(std::shared_ptr<audio::AudioMixer> mixer) : mixer_(std::move(mixer)) {
    thread_ = std::thread([this] { run(); });
  }
  ~Listener() {
    done_ = true;
    thread_.join();
  }
  void start_counting(BenchClock::time_point from) {
    std::lock_guard lock(mutex_);
    counting_ = true;
    from_ = from;
    silent_run_ = 0;
    stretches_ = 0;
    silent_blocks_ = 0;
  }
  // Silent stretches and their total length in ms; a stretch still running counts too.
  std::pair<int, int> stop_counting() {
    std::lock_guard lock(mutex_);
    counting_ = false;
    return {stretches_, silent_blocks_ * kBlockMs};
  }

 private:
  static constexpr int kBlockMs = 10;
  void run() {
    const std::size_t frames = mixer_->sample_rate() / (1000 / kBlockMs);
    std::vector<float> block(frames * mixer_->channels());
    for (auto next = BenchClock::now(); !done_.load(); next += std::chrono::milliseconds(kBlockMs)) {
      std::this_thread::sleep_until(next);
      mixer_->mix(std::span<float>(block));
      const bool silent = std::all_of(block.begin(), block.end(), [](float s) { return s == 0.0F; });
      std::lock_guard lock(mutex_);
      if (!counting_ || BenchClock::now() < from_) continue;
      if (!silent) {
        silent_run_ = 0;
        continue;
      }
      if (silent_run_++ == 0) ++stretches_;
      ++silent_blocks_;
    }
  }

  std::shared_ptr<audio::AudioMixer> mixer_;
  std::atomic<bool> done_{false};
  std::mutex mutex_;
  bool counting_ = false;
  BenchClock::time_point from_;
  int silent_run_ = 0;
  int stretches_ = 0;
  int silent_blocks_ = 0;
  std::thread thread_;
};

// Threads that spin until dropped.
class BusyLoops {
 public:
  explicit BusyLoops(int count) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this] {
        volatile std::uint64_t x = 0;
        while (!done_.load(std::memory_order_relaxed)) x = x + 1;
      });
    }
  }
  ~BusyLoops() {
    done_ = true;
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::vector<std::thread> threads_;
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

int env_int(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::atoi(value) : fallback;
}

// Whether VELTO_BENCH_ONLY (none, or texts separated by '|') lets the row `label` run.
bool row_wanted(const char* only, const std::string& label) {
  if (only == nullptr) return true;
  const std::string texts = only;
  for (std::size_t from = 0; from <= texts.size();) {
    const std::size_t bar = std::min(texts.find('|', from), texts.size());
    if (label.find(texts.substr(from, bar - from)) != std::string::npos) return true;
    from = bar + 1;
  }
  return false;
}

// A timeline of three tracks of 10 s of the three clips and one of the tone, at the canvas and rate.
model::Timeline bench_timeline(std::uint32_t width, std::uint32_t height, double fps) {
  model::Timeline timeline;
  timeline.id = "t";
  timeline.fps = fps;
  timeline.width = width;
  timeline.height = height;
  const double frames = 10.0 * fps;
  for (int track = 1; track <= 3; ++track) {
    const std::string n = std::to_string(track);
    timeline.video_track.push_back(model::TimelineTrack{"v" + n, "V" + n, {video_clip("c" + n, "hd" + n, frames)}});
  }
  timeline.audio_track.push_back(model::TimelineTrack{"a1", "A1", {audio_clip("s", "sound", frames)}});
  return timeline;
}

double median_of(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: velto_bench_budgets HD1.mp4 HD2.mp4 HD3.mp4 SOUND.wav (see bench/engine/run_budgets.sh)\n");
    return 2;
  }
  const int seconds = std::max(env_int("VELTO_BENCH_SECONDS", 3), 1);
  const int busy = std::max(env_int("VELTO_BENCH_BUSY", 4), 0);
  const char* only = std::getenv("VELTO_BENCH_ONLY");

  LastSequence events;
  auto backend = bench::RealEngine::start(1280, 720, std::make_shared<bench::DiscardFrames>(), events);
  if (!backend) return std::fprintf(stderr, "%s\n", backend.error().c_str()), 1;
  bench::RealEngine& real = **backend;
  real.gpu->set_preview_rect_locked(0, 0, 1280, 720);
  // An engine of the bench's own on the same GPU, whose sound goes to a mixer the bench pulls.
  auto mixer = std::make_shared<audio::AudioMixer>(2, 48000);
  auto lock = std::make_shared<OrderedMutex<EngineState>>(std::make_shared<EngineState>(
      real.runtime, events, audio::make_engine_audio(mixer), gpu::engine_gpu_target(real.gpu)));
  const auto with_engine = [&](auto body) { engine::testing::with_engine(real.runtime, *lock, std::move(body)); };
  Listener listener(mixer);

  model::MediaPool pool;
  for (int track = 1; track <= 3; ++track) pool.assets.push_back(asset_of("hd" + std::to_string(track), argv[track]));
  pool.assets.push_back(asset_of("sound", argv[4]));
  with_engine([&](EngineState& e) { engine::update_media_pool(e, pool); });

  struct Canvas {
    std::uint32_t width, height;
  };

  // Puts the timeline of the canvas, rate and budget in place, paused at `frame`, with or without a
  // loop region [in, out), and lets the warmer fill ahead for 0.5 s.
  const auto set_up = [&](const Canvas& canvas, double fps, std::uint32_t budget, std::int64_t frame,
                          std::optional<model::LoopRegion> region) {
    model::Project project;
    project.id = "p";
    project.name = "bench";
    project.fps = fps;
    project.width = canvas.width;
    project.height = canvas.height;
    real.gpu->set_canvas_size(canvas.width, canvas.height);
    real.gpu->set_gpu_cache_budget(budget);
    std::uint64_t sequence = 0;
    with_engine([&](EngineState& e) {
      engine::stop_playback(e);
      engine::update_frame_cache_budget(e, budget);
      engine::update_project(e, project);
      engine::set_loop_enabled(e, false);
      engine::update_timelines(e, {bench_timeline(canvas.width, canvas.height, fps)});
      if (region) {
        engine::set_loop_region(e, *region);
        engine::set_loop_enabled(e, true);
      }
      engine::seek_to(e, frame);
      sequence = e.sequence();
    });
    while (!events.seen(sequence)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  };

  const Canvas canvases[] = {{1920, 1080}, {3840, 2160}, {7680, 4320}};
  const double rates[] = {24.0, 60.0};
  const std::uint32_t budgets[] = {0, 64, 1024, 4096};
  std::printf("playback for %d s a row, three 1080p30 H.264 tracks and a tone, 1280 x 720 preview; "
              "busy rows beside %d spinning threads\n",
              seconds, busy);
  std::printf("%-28s %8s %9s %9s %8s %9s\n", "canvas fps budget load", "playhead", "real time", "vs direct",
              "silences", "silent ms");
  for (const Canvas& canvas : canvases) {
    for (const double fps : rates) {
      for (const bool loaded : {false, true}) {
        double direct = 0.0;
        for (const std::uint32_t budget : budgets) {
          char label[64];
          std::snprintf(label, sizeof label, "%ux%u %2.0f %4u MiB %s", canvas.width, canvas.height, fps, budget,
                        loaded ? "busy" : "quiet");
          if (!row_wanted(only, label)) continue;
          set_up(canvas, fps, budget, 0, std::nullopt);  // the warmer fills ahead while paused
          std::int64_t playhead = 0;
          {
            std::unique_ptr<BusyLoops> loops;
            if (loaded) loops = std::make_unique<BusyLoops>(busy);
            const auto started = BenchClock::now();
            listener.start_counting(started + std::chrono::milliseconds(300));
            with_engine([](EngineState& e) { engine::start_playback(e); });
            std::this_thread::sleep_until(started + std::chrono::seconds(seconds));
            with_engine([&](EngineState& e) { playhead = e.current_frame(); });
          }
          const auto [silences, silent_ms] = listener.stop_counting();
          with_engine([](EngineState& e) { engine::stop_playback(e); });
          const double share = static_cast<double>(playhead) / (fps * seconds);
          if (budget == 0) direct = share;
          std::printf("%-28s %8lld %8.0f%% %8.2fx %8d %9d\n", label, static_cast<long long>(playhead), 100.0 * share,
                      direct > 0.0 ? share / direct : 0.0, silences, silent_ms);
          std::fflush(stdout);
        }
      }
    }
  }

  const Canvas region_canvases[] = {{1920, 1080}, {3840, 2160}};
  const std::uint32_t region_budgets[] = {0, 1024};

  // A loop region of 2 s from 2 s on, played quiet: each pass's share of real time (the region's
  // length over the time from one wrap to the next; the first pass from the press of play). A
  // later pass faster than real time (above kRacing) is the loop catching up with back-to-back
  // ticks on a pass that fell behind, not time kept, so it is not counted: the region plays until
  // three passes are done and two later passes kept time (at most kMostPasses passes, 40 s), and
  // the mean share of the later passes that kept time, against direct, tells whether a region
  // played again comes from the cache.
  constexpr double kRacing = 1.03;
  constexpr std::size_t kMostPasses = 8;
  std::printf("\nloop region 2-4 s played again and again; each pass's share of real time; later passes that "
              "kept time (not racing to catch up), their mean share\n");
  std::printf("%-28s %6s %6s %6s %7s %6s %9s\n", "canvas fps budget", "pass 1", "pass 2", "pass 3", "on time", "share",
              "vs direct");
  for (const Canvas& canvas : region_canvases) {
    double direct = 0.0;
    for (const std::uint32_t budget : region_budgets) {
      const double fps = 60.0;
      char label[64];
      std::snprintf(label, sizeof label, "region %ux%u %2.0f %4u MiB", canvas.width, canvas.height, fps, budget);
      if (!row_wanted(only, label)) continue;
      const std::int64_t in = static_cast<std::int64_t>(2 * fps);
      const std::int64_t out = static_cast<std::int64_t>(4 * fps);
      const double length = static_cast<double>(out - in) / fps;
      set_up(canvas, fps, budget, in, model::LoopRegion{in, out});
      (void)events.take_shown();
      const auto started = BenchClock::now();
      with_engine([](EngineState& e) { engine::start_playback(e); });
      std::vector<BenchClock::time_point> wraps{started};
      std::vector<double> shares;
      std::vector<double> timely;  // the later passes that kept time
      std::int64_t last = in;
      while ((shares.size() < 3 || timely.size() < 2) && shares.size() < kMostPasses &&
             BenchClock::now() < started + std::chrono::seconds(40)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (const auto& shown : events.take_shown()) {
          if (shown.frame < last) {
            const double took = std::chrono::duration<double>(shown.at - wraps.back()).count();
            wraps.push_back(shown.at);
            shares.push_back(took > 0.0 ? length / took : 0.0);
            if (shares.size() > 1 && shares.back() <= kRacing) timely.push_back(shares.back());
          }
          last = shown.frame;
        }
      }
      with_engine([](EngineState& e) { engine::stop_playback(e); });
      shares.resize(std::max<std::size_t>(shares.size(), 3), 0.0);
      double kept = 0.0;
      for (const double share : timely) kept += share / static_cast<double>(timely.size());
      if (budget == 0) direct = kept;
      char on_time[16];
      std::snprintf(on_time, sizeof on_time, "%zu/%zu", timely.size(), std::max<std::size_t>(wraps.size(), 2) - 2);
      std::printf("%-28s %5.0f%% %5.0f%% %5.0f%% %7s %5.0f%% %8.2fx\n", label, 100.0 * shares[0], 100.0 * shares[1],
                  100.0 * shares[2], on_time, 100.0 * kept, direct > 0.0 ? kept / direct : 0.0);
      std::fflush(stdout);
    }
  }

  // Playback from the start for VELTO_BENCH_SECONDS, a pause, then seeks back into the stretch just
  // played, quiet: the time from each seek to its frame-ready, median and longest, and the median
  // against direct. `targets` gives the frames sought from the frames played.
  const auto seek_rows = [&](const char* name, const std::vector<std::uint32_t>& row_budgets,
                             std::vector<std::int64_t> (*targets)(std::int64_t)) {
    for (const Canvas& canvas : region_canvases) {
      double direct = 0.0;
      for (const std::uint32_t budget : row_budgets) {
        const double fps = 60.0;
        char label[64];
        std::snprintf(label, sizeof label, "%s %ux%u %2.0f %4u MiB", name, canvas.width, canvas.height, fps, budget);
        if (!row_wanted(only, label)) continue;
        set_up(canvas, fps, budget, 0, std::nullopt);
        with_engine([](EngineState& e) { engine::start_playback(e); });
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        std::int64_t played = 0;
        std::uint64_t sequence = 0;
        with_engine([&](EngineState& e) {
          engine::stop_playback(e);
          played = e.current_frame();
          sequence = e.sequence();
        });
        while (!events.seen(sequence)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<double> took;
        for (const std::int64_t target : targets(played)) {
          const auto asked = BenchClock::now();
          with_engine([&](EngineState& e) {
            engine::seek_to(e, target);
            sequence = e.sequence();
          });
          while (!events.seen(sequence)) std::this_thread::sleep_for(std::chrono::microseconds(500));
          took.push_back(std::chrono::duration<double, std::milli>(BenchClock::now() - asked).count());
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        const double median = median_of(took);
        if (budget == 0) direct = median;
        std::printf("%-32s %6.0f ms %6.0f ms %8.2fx\n", label, median, *std::max_element(took.begin(), took.end()),
                    direct > 0.0 ? median / direct : 0.0);
        std::fflush(stdout);
      }
    }
  };
  std::printf("\nseeks back into the stretch just played; from the seek to its frame-ready\n");
  std::printf("%-32s %9s %9s %9s\n", "canvas fps budget", "median", "longest", "of direct");
  seek_rows("seek back", {region_budgets[0], region_budgets[1]}, [](std::int64_t played) {
    std::vector<std::int64_t> out;
    for (const double at : {0.2, 0.8, 0.4, 0.6, 0.3, 0.7}) out.push_back(static_cast<std::int64_t>(at * static_cast<double>(played)));
    return out;
  });
  // The same 2 to 7 frames behind the pause, with a budget of 64 MiB that the warmer fills before
  // playback starts: what a full cache keeps of the frames just played.
  seek_rows("seek near", {0, 64}, [](std::int64_t played) {
    std::vector<std::int64_t> out;
    for (const std::int64_t back : {2, 7, 3, 6, 4, 5}) out.push_back(std::max<std::int64_t>(played - back, 0));
    return out;
  });

  with_engine([](EngineState& e) {
    engine::stop_playback(e);
    (void)e.take_engine_tasks();
  });
  return 0;
}
