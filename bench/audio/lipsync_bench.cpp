// Lip sync as heard: the engine plays a timeline of 1 or 3 video tracks of 1080p30 and one audio
// clip whose samples tell their own file time (the right channel is file seconds / 64, the left a
// constant 0.5, so their ratio holds whatever the gain) on the real output device of a private
// sound server it starts, while a capture stream records what the device plays (the server's
// monitor of its null sink).
// The heard offset is the file time of the sound captured at an instant, less the picture's time
// then (the last frame-ready's frame, carried on by up to one frame); > 0 means the sound is early.
//
// Printed per run: the picture's pace (picture seconds per second), the pumps' re-alignments, the
// heard offset's percentiles and its largest size, the share of time within the 45 ms tolerance,
// the longest stretch outside it, the capture's latency, and the dropouts heard (silences inside
// the sound longer than 5 ms: how many, and how long in all).
//
// Usage: velto_bench_lipsync DATA_DIR SECONDS TRACKS [TRACE_FILE]   (bench/audio/run_lipsync.sh runs it)
// With TRACE_FILE, the run's moments are written there: every heard offset (seconds since the
// first frame, offset, picture time, file time heard), each re-alignment and each change of the
// output latency the mixer reports, on the same time axis.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "monitor_capture.h"
#include "playback_timeline.h"
#include "playing_frame_arrivals.h"
#include "private_sound_server.h"
#include "real_engine.h"
#include "rework/audio_output/audio_pump.h"
#include "rework/audio_output/output_device.h"
#include "rework/engine/engine_commands.h"
#include "rework/engine/engine_state.h"

namespace {

using namespace velto;
using BenchClock = std::chrono::steady_clock;

constexpr double kFps = 30.0;
constexpr double kRampScale = 64.0;  // file seconds per unit of the right channel
constexpr double kTolerance = 0.045;

double seconds_since(BenchClock::time_point origin, BenchClock::time_point t) {
  return std::chrono::duration<double>(t - origin).count();
}


// For each block the capture delivers: when its last sample was played and the file time it held.
// Also the silences inside the sound (frames whose left channel is silent, between the first and
// the last frame that sounds): dropouts.
class Heard {
 public:
  // Silences up to this many frames (5 ms) are not counted as dropouts.
  static constexpr std::size_t kDropoutFrames = audio::testing::MonitorCapture::kRate / 200;

  void add(BenchClock::time_point at, std::span<const float> interleaved) {
    // Left: a constant 0.5; right: file time / 64. Their ratio does not depend on the gain.
    const float left = interleaved[interleaved.size() - 2];
    const float right = interleaved[interleaved.size() - 1];
    std::lock_guard lock(mutex_);
    if (left > 0.01F && right > 0.0F) {
      heard_.emplace_back(at, static_cast<double>(right) / static_cast<double>(left) * 0.5 * kRampScale);
    }
    for (std::size_t i = 0; i + 1 < interleaved.size(); i += 2) {
      if (interleaved[i] > 0.01F) {
        if (sounded_ && silent_run_ > kDropoutFrames) {
          ++dropouts_;
          dropout_frames_ += silent_run_;
          dropouts_at_.emplace_back(at, silent_run_);
        }
        sounded_ = true;
        silent_run_ = 0;
      } else if (sounded_) {
        ++silent_run_;
      }
    }
  }
  void clear() {
    std::lock_guard lock(mutex_);
    heard_.clear();
    sounded_ = false;
    silent_run_ = dropouts_ = dropout_frames_ = 0;
    dropouts_at_.clear();
  }
  std::vector<std::pair<BenchClock::time_point, double>> heard() {
    std::lock_guard lock(mutex_);
    return heard_;
  }
  // The silences inside the sound so far, longer than kDropoutFrames: how many, and their frames.
  std::pair<std::size_t, std::size_t> dropouts() {
    std::lock_guard lock(mutex_);
    return {dropouts_, dropout_frames_};
  }
  // Each of them: the capture's block in which the sound came back, and the silence's frames.
  std::vector<std::pair<BenchClock::time_point, std::size_t>> dropouts_at() {
    std::lock_guard lock(mutex_);
    return dropouts_at_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<BenchClock::time_point, double>> heard_;
  bool sounded_ = false;
  std::size_t silent_run_ = 0;  // silent frames since the last that sounded
  std::size_t dropouts_ = 0;
  std::size_t dropout_frames_ = 0;
  std::vector<std::pair<BenchClock::time_point, std::size_t>> dropouts_at_;
};

// Watches, every millisecond while playback runs, the pumps' re-alignments and the output latency
// the mixer reports, and keeps the moments they changed.
class Watcher {
 public:
  struct Moment {
    BenchClock::time_point at;
    std::uint64_t realignments;
    double latency;
  };
  explicit Watcher(std::shared_ptr<audio::AudioMixer> mixer) : mixer_(std::move(mixer)) {
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        Moment now{BenchClock::now(), audio::audio_pump_realignments(), mixer_ ? mixer_->output_latency() : 0.0};
        if (moments_.empty() || now.realignments != moments_.back().realignments ||
            now.latency != moments_.back().latency) {
          moments_.push_back(now);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~Watcher() { stop(); }
  std::vector<Moment> stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    return moments_;
  }

 private:
  std::shared_ptr<audio::AudioMixer> mixer_;
  std::atomic<bool> stop_{false};
  std::vector<Moment> moments_;
  std::thread thread_;
};

model::Timeline timeline_of(int tracks, std::int64_t frames) {
  model::Timeline timeline = bench::playback_timeline(tracks, frames, kFps);
  model::AudioClip sound;
  sound.base.id = "sound";
  sound.base.asset_id = "ramp";
  sound.base.out_point = static_cast<double>(frames);
  timeline.audio_track.push_back(model::TimelineTrack{"a0", "A", {model::Clip{model::ClipKind::Audio, sound}}});
  return timeline;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: velto_bench_lipsync DATA_DIR SECONDS TRACKS [TRACE_FILE]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const double seconds = std::atof(argv[2]);
  const int tracks = std::clamp(std::atoi(argv[3]), 1, 3);
  const std::string trace_path = argc > 4 ? argv[4] : "";
  const auto frames = std::max<std::int64_t>(2, static_cast<std::int64_t>(seconds * kFps));
  setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);

  // The sound server, the capture of its sink's monitor and the engine's output on it.
  auto server = audio::testing::PrivateSoundServer::start();
  if (!server) return std::fprintf(stderr, "%s\n", server.error().c_str()), 1;
  (*server)->use_in_this_process();
  Heard heard_sound;
  auto opened = audio::testing::MonitorCapture::open(
      [&](BenchClock::time_point at, std::span<const float> samples) { heard_sound.add(at, samples); });
  if (!opened) return std::fprintf(stderr, "%s\n", opened.error().c_str()), 1;
  audio::testing::MonitorCapture& capture = **opened;

  auto sink = std::make_shared<bench::DiscardFrames>();
  bench::PlayingFrameArrivals events;
  auto backend = bench::RealEngine::start(1920, 1080, sink, events);
  if (!backend) return std::fprintf(stderr, "%s\n", backend.error().c_str()), 1;
  bench::RealEngine& real = **backend;
  real.gpu->set_preview_rect_locked(0, 0, 1920, 1080);

  model::MediaPool pool;
  for (int i = 0; i < 3; ++i) {
    model::MediaAsset asset;
    asset.id = "track" + std::to_string(i);
    asset.name = asset.id;
    asset.path = dir + "/track" + std::to_string(i) + ".mp4";
    pool.assets.push_back(asset);
  }
  model::MediaAsset ramp;
  ramp.id = "ramp";
  ramp.name = "ramp";
  ramp.path = dir + "/ramp.wav";
  pool.assets.push_back(ramp);
  real.with_engine([&](EngineState& e) {
    engine::update_media_pool(e, pool);
    engine::update_timelines(e, {timeline_of(tracks, frames)});
    engine::seek_to(e, 0);
  });
  const auto output = real.registry.get<audio::AudioOutputStream>();
  const std::shared_ptr<audio::AudioMixer> mixer = output ? output->mixer() : nullptr;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Playback starts once the sink runs, as in an editor that has been open a while; after ten
  // seconds it starts anyway.
  if (!audio::testing::wait_for_running_sink(capture, mixer, std::chrono::seconds(10))) {
    std::fprintf(stderr, "the sink did not run with a known output latency within ten seconds\n");
  }

  const std::uint64_t moved_before = audio::audio_pump_realignments();
  std::optional<Watcher> watcher;
  if (!trace_path.empty()) watcher.emplace(mixer);
  heard_sound.clear();
  real.with_engine([&](EngineState& e) {
    engine::start_playback(e);
    events.watch(e.sequence());
  });
  const auto arrivals = events.wait_stopped();
  const std::uint64_t moved = audio::audio_pump_realignments() - moved_before;
  const auto moments = watcher ? watcher->stop() : std::vector<Watcher::Moment>{};
  const double input_latency = capture.input_latency();
  const auto heard = heard_sound.heard();
  capture.close();
  const auto [dropouts, dropout_frames] = heard_sound.dropouts();
  if (arrivals.size() < 2 || heard.empty()) return std::fprintf(stderr, "nothing played or heard\n"), 1;

  // The picture's time at an instant: the last frame shown by then, carried on by up to a frame.
  const auto origin = arrivals.front().second;
  std::vector<double> offsets;
  std::vector<std::pair<double, double>> timeline;  // (seconds since the first frame, offset)
  std::FILE* trace = trace_path.empty() ? nullptr : std::fopen(trace_path.c_str(), "w");
  if (trace != nullptr) {
    std::fprintf(trace, "# capture latency %.1f ms; first frame %lld\n", 1000.0 * input_latency,
                 static_cast<long long>(arrivals.front().first));
    for (const auto& [at, silent] : heard_sound.dropouts_at()) {
      std::fprintf(trace, "%9.4f dropout_ms %.1f (capture block time, latency not taken off)\n",
                   seconds_since(arrivals.front().second, at),
                   1000.0 * static_cast<double>(silent) / audio::testing::MonitorCapture::kRate);
    }
    for (const Watcher::Moment& moment : moments) {
      std::fprintf(trace, "%9.4f moment realignments %llu output_latency_ms %.1f\n",
                   seconds_since(arrivals.front().second, moment.at),
                   static_cast<unsigned long long>(moment.realignments - moved_before), 1000.0 * moment.latency);
    }
  }
  std::size_t next = 0;
  for (const auto& [at_capture, file_seconds] : heard) {
    const auto at = at_capture - std::chrono::duration_cast<BenchClock::duration>(std::chrono::duration<double>(input_latency));
    while (next + 1 < arrivals.size() && arrivals[next + 1].second <= at) ++next;
    if (arrivals[next].second > at || next + 1 >= arrivals.size()) continue;
    const double picture = static_cast<double>(arrivals[next].first) / kFps +
                           std::min(seconds_since(arrivals[next].second, at), 1.0 / kFps);
    const double offset = file_seconds - picture;
    offsets.push_back(offset);
    timeline.emplace_back(seconds_since(origin, at), offset);
    if (trace != nullptr) {
      std::fprintf(trace, "%9.4f heard offset_ms %8.1f picture %8.4f file %8.4f\n", timeline.back().first,
                   1000.0 * offset, picture, file_seconds);
    }
  }
  if (trace != nullptr) std::fclose(trace);
  if (offsets.empty()) return std::fprintf(stderr, "no heard sound while the picture played\n"), 1;
  double longest_out = 0.0;
  double out_since = -1.0;
  std::size_t within = 0;
  for (const auto& [t, offset] : timeline) {
    if (std::abs(offset) <= kTolerance) {
      ++within;
      if (out_since >= 0.0) longest_out = std::max(longest_out, t - out_since);
      out_since = -1.0;
    } else if (out_since < 0.0) {
      out_since = t;
    }
  }
  if (out_since >= 0.0) longest_out = std::max(longest_out, timeline.back().first - out_since);
  std::vector<double> sorted = offsets;
  std::sort(sorted.begin(), sorted.end());
  const auto pct = [&](double p) { return 1000.0 * bench::percentile(sorted, p); };
  const double worst = 1000.0 * std::max(std::abs(sorted.front()), std::abs(sorted.back()));
  // Picture seconds shown per second: below 1, the picture could not keep up on this machine.
  const double picture_rate = static_cast<double>(arrivals.back().first - arrivals.front().first) / kFps /
                              std::max(seconds_since(arrivals.front().second, arrivals.back().second), 1e-9);
  std::printf("%6d %7.0f %9.3f %9llu %7.1f %7.1f %7.1f %8.1f %8.1f %11.2f %9.1f %8zu %10.1f\n", tracks, seconds,
              picture_rate, static_cast<unsigned long long>(moved), pct(0.05), pct(0.5), pct(0.95), worst,
              100.0 * static_cast<double>(within) / static_cast<double>(offsets.size()), longest_out,
              1000.0 * input_latency, dropouts,
              1000.0 * static_cast<double>(dropout_frames) / audio::testing::MonitorCapture::kRate);
  std::fflush(stdout);
  return 0;
}
