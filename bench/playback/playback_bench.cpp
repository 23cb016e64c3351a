// Real-time playback in direct mode: 1, 2 and 3 tracks of 1080p30 H.264 (tracks 2 and 3 scaled to
// 50 % at opacity 0.5) decoded, converted, uploaded as clip visuals, drawn by render_locked and
// read back from the offscreen surface into a frame sink, for a stretch of timeline.
//
// Two ways of driving the same compositor:
//   serial     each frame's stages one after another on one thread: decode, convert into a fresh
//              RGBA vector, upload_clip_frame, set_active_clips (draw, read back, hand over);
//   pipelined  one worker per track decodes frame n + 1 and converts it straight into the clip's
//              staging memory while the caller commits frame n's uploads and draws it; read-back
//              and hand-over run on the surface's own thread.
// Each is run as fast as it can (frames presented per second) and paced by a 30 fps clock (ticks
// missed: ticks at which no frame could start because the previous one had not finished).
//
// Usage: velto_bench_playback DATA_DIR [seconds] [serial|pipelined|both]
// Prints one table row per track count and mode; bench/playback/run.sh adds the melt reference.

#include "rework/video/decoded_frame.h"
#include "rework/video/video_decoder.h"
#include "offscreen_window.h"
#include "webgpu/gpu_startup.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace velto;
using Clock = std::chrono::steady_clock;

constexpr double kFps = 30.0;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Busy time of each stage, summed over frames (and over tracks), in milliseconds.
struct StageTimes {
  std::atomic<double> decode{0};
  std::atomic<double> convert{0};
  std::atomic<double> upload{0};
  std::atomic<double> draw{0};
  std::atomic<double> readback{0};
  std::atomic<double> handover{0};
  gpu::OffscreenSurface::PresentTotals surface_start;

  static void add(std::atomic<double>& into, double ms) {
    double seen = into.load();
    while (!into.compare_exchange_weak(seen, seen + ms)) {
    }
  }
  void reset(const gpu::OffscreenSurface& surface) {
    for (auto* stage : {&decode, &convert, &upload, &draw, &readback, &handover}) stage->store(0);
    surface_start = surface.present_totals();
  }
  // Adds what the surface measured since reset: the read-back (with the GPU's drawing when it shares
  // the read-back's submission), the hand-over.
  void take_surface(const gpu::OffscreenSurface& surface) {
    const auto now = surface.present_totals();
    add(readback, static_cast<double>(now.readback_ns - surface_start.readback_ns) / 1e6);
    add(handover, static_cast<double>(now.handover_ns - surface_start.handover_ns) / 1e6);
    surface_start = now;
  }
};

// What the window's sink does on the presenting thread: keep the newest frame for the main thread,
// dropping the one it replaces. Counts frames.
class WindowLikeSink final : public FrameSink {
 public:
  void present_frame(PresentedFrame frame) override {
    {
      std::lock_guard lock(mutex_);
      pending_ = std::move(frame);
      ++count_;
    }
    cv_.notify_all();
  }

  std::uint64_t count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

  // Waits until `n` frames have arrived.
  void wait_for(std::uint64_t n) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return count_ >= n; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<PresentedFrame> pending_;
  std::uint64_t count_ = 0;
};

struct Track {
  std::string id;
  std::string path;
  gpu::ClipTransform transform;
};

std::vector<Track> tracks_for(const std::string& dir, int count) {
  std::vector<Track> all(3);
  for (int i = 0; i < 3; ++i) {
    all[static_cast<std::size_t>(i)].id = "track" + std::to_string(i);
    all[static_cast<std::size_t>(i)].path = dir + "/track" + std::to_string(i) + ".mp4";
  }
  // The bottom track fills the canvas; the others are scaled to 50 % at opacity 0.5, one in the
  // top-left and one in the bottom-right quarter (melt's rectangles "0 0 960 540 0.5" and
  // "960 540 960 540 0.5").
  all[1].transform = {-480.0F, -270.0F, 0.5F, 0.5F, 0.0F, 0.5F, {}};
  all[2].transform = {480.0F, 270.0F, 0.5F, 0.5F, 0.0F, 0.5F, {}};
  all.resize(static_cast<std::size_t>(count));
  return all;
}

std::vector<media::VideoDecoder> open_decoders(const std::vector<Track>& tracks) {
  std::vector<media::VideoDecoder> decoders;
  for (const Track& track : tracks) {
    auto decoder = media::VideoDecoder::open(track.path);
    if (!decoder) {
      std::fprintf(stderr, "bench: cannot open %s: %s\n", track.path.c_str(), decoder.error().c_str());
      std::exit(1);
    }
    decoders.push_back(std::move(*decoder));
  }
  return decoders;
}

media::FramePtr decode(media::VideoDecoder& decoder, std::int64_t index) {
  auto frame = decoder.get_at(index);
  if (!frame) {
    std::fprintf(stderr, "bench: decode of frame %lld failed: %s\n", static_cast<long long>(index),
                 frame.error().c_str());
    std::exit(1);
  }
  return std::move(*frame);
}

// Produces and presents timeline frame n; returns when the frame has been handed to the GPU side.
class FramePath {
 public:
  virtual ~FramePath() = default;
  virtual void present(std::int64_t n) = 0;
  // Waits until every frame asked for has reached the sink.
  virtual void finish() = 0;
};

// The command path, one stage after another: decode, convert into a new RGBA frame, upload it,
// draw and wait for the frame to reach the sink.
class SerialPath final : public FramePath {
 public:
  SerialPath(GpuState& state, WindowLikeSink& sink, StageTimes& times, std::vector<Track> tracks)
      : state_(state), sink_(sink), times_(times), tracks_(std::move(tracks)), decoders_(open_decoders(tracks_)) {
    for (const Track& track : tracks_) ids_.push_back(track.id);
  }

  void present(std::int64_t n) override {
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
      const auto t0 = Clock::now();
      media::FramePtr frame = decode(decoders_[i], n);
      const auto t1 = Clock::now();
      auto rgba = media::to_decoded_frame(*frame);
      if (!rgba) std::exit(1);
      const auto t2 = Clock::now();
      state_.upload_clip_frame(tracks_[i].id, rgba->pixels, rgba->width, rgba->height, tracks_[i].transform, false);
      const auto t3 = Clock::now();
      StageTimes::add(times_.decode, ms_between(t0, t1));
      StageTimes::add(times_.convert, ms_between(t1, t2));
      StageTimes::add(times_.upload, ms_between(t2, t3));
    }
    // Draws, reads back and hands over before it returns, as the command path does.
    const auto t0 = Clock::now();
    state_.set_active_clips(ids_);
    const double total = ms_between(t0, Clock::now());
    const auto before = times_.surface_start;
    times_.take_surface(state_.surface());
    const auto& now = times_.surface_start;
    const double on_surface =
        static_cast<double>((now.readback_ns - before.readback_ns) +
                            (now.handover_ns - before.handover_ns)) / 1e6;
    StageTimes::add(times_.draw, std::max(0.0, total - on_surface));  // recording and submitting
    ++asked_;
  }

  void finish() override { sink_.wait_for(asked_); }

 private:
  GpuState& state_;
  WindowLikeSink& sink_;
  StageTimes& times_;
  std::vector<Track> tracks_;
  std::vector<media::VideoDecoder> decoders_;
  std::vector<std::string> ids_;
  std::uint64_t asked_ = 0;
};

// One decoding worker per track: decodes the frame asked for and converts it straight into the
// clip's mapped upload memory, at the size the clip is drawn at.
class TrackWorker {
 public:
  struct Staged {
    gpu::StagingLease lease;
    std::uint32_t frame_width = 0;
    std::uint32_t frame_height = 0;
    bool opaque = false;
  };

  TrackWorker(GpuState& state, StageTimes& times, Track track)
      : state_(state), times_(times), track_(std::move(track)), decoder_(open_one(track_)),
        thread_([this] { loop(); }) {}
  ~TrackWorker() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  TrackWorker(const TrackWorker&) = delete;
  TrackWorker& operator=(const TrackWorker&) = delete;

  const Track& track() const { return track_; }

  void request(std::int64_t n) {
    {
      std::lock_guard lock(mutex_);
      asked_ = n;
      ready_ = false;
    }
    cv_.notify_all();
  }
  std::int64_t asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  Staged take() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return ready_; });
    ready_ = false;
    return std::move(result_);
  }

 private:
  static media::VideoDecoder open_one(const Track& track) {
    auto decoders = open_decoders({track});
    return std::move(decoders.front());
  }

  void loop() {
    std::int64_t done = -1;
    for (;;) {
      std::int64_t n = 0;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return stopping_ || (asked_ >= 0 && asked_ != done); });
        if (stopping_) return;
        n = asked_;
      }
      const auto t0 = Clock::now();
      media::FramePtr frame = decode(decoder_, n);
      const auto t1 = Clock::now();
      Staged staged;
      staged.frame_width = static_cast<std::uint32_t>(frame->width);
      staged.frame_height = static_cast<std::uint32_t>(frame->height);
      const gpu::TextureSize size =
          state_.clip_upload_size(staged.frame_width, staged.frame_height, track_.transform, false);
      staged.lease = state_.stage_clip_frame(size);
      const media::RgbaTarget target{staged.lease.data(), staged.lease.width(), staged.lease.height(),
                                     staged.lease.stride()};
      auto opaque = media::convert_frame_into(*frame, target);
      if (!opaque) {
        std::fprintf(stderr, "bench: conversion failed: %s\n", opaque.error().c_str());
        std::exit(1);
      }
      staged.opaque = *opaque;
      const auto t2 = Clock::now();
      StageTimes::add(times_.decode, ms_between(t0, t1));
      StageTimes::add(times_.convert, ms_between(t1, t2));
      done = n;
      {
        std::lock_guard lock(mutex_);
        if (asked_ == n) {
          result_ = std::move(staged);
          ready_ = true;
        }
      }
      cv_.notify_all();
    }
  }

  GpuState& state_;
  StageTimes& times_;
  Track track_;
  media::VideoDecoder decoder_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::int64_t asked_ = -1;
  bool ready_ = false;
  bool stopping_ = false;
  Staged result_;
  std::thread thread_;  // last: started once everything above exists
};

// The overlapped path: while frame n is committed, drawn, read back and handed over, the workers
// already decode and convert frame n + 1.
class PipelinedPath final : public FramePath {
 public:
  PipelinedPath(GpuState& state, StageTimes& times, const std::vector<Track>& tracks) : state_(state), times_(times) {
    for (const Track& track : tracks) {
      workers_.push_back(std::make_unique<TrackWorker>(state, times, track));
      ids_.push_back(track.id);
    }
  }

  void present(std::int64_t n) override {
    for (auto& worker : workers_) {
      if (worker->asked() != n) worker->request(n);
    }
    std::vector<TrackWorker::Staged> staged;
    for (auto& worker : workers_) staged.push_back(worker->take());
    for (auto& worker : workers_) worker->request(n + 1);
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < workers_.size(); ++i) {
      const Track& track = workers_[i]->track();
      state_.upload_staged_clip_frame(track.id, std::move(staged[i].lease), staged[i].frame_width,
                                      staged[i].frame_height, track.transform, false, staged[i].opaque);
    }
    const auto t1 = Clock::now();
    state_.set_active_clips(ids_, gpu::PresentWait::Queued);
    const auto t2 = Clock::now();
    StageTimes::add(times_.upload, ms_between(t0, t1));
    StageTimes::add(times_.draw, ms_between(t1, t2));
  }

  void finish() override {
    state_.surface().wait_presented();
    times_.take_surface(state_.surface());
  }

 private:
  GpuState& state_;
  StageTimes& times_;
  std::vector<std::unique_ptr<TrackWorker>> workers_;
  std::vector<std::string> ids_;
};

struct RunFigures {
  double fps = 0;
  int missed = 0;
  double per_frame_ms = 0;
};

RunFigures run_free(FramePath& path, WindowLikeSink& sink, int frames) {
  const std::uint64_t before = sink.count();
  const auto start = Clock::now();
  for (int n = 0; n < frames; ++n) path.present(n);
  path.finish();
  const double seconds = ms_between(start, Clock::now()) / 1000.0;
  RunFigures figures;
  figures.fps = static_cast<double>(sink.count() - before) / seconds;
  figures.per_frame_ms = seconds * 1000.0 / frames;
  return figures;
}

// The frame loop's clock: at each tick the frame of that tick is made; a tick that comes while the
// previous frame is still being made is missed (its frame is never shown).
int run_paced(FramePath& path, int frames) {
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kFps));
  const auto start = Clock::now();
  int missed = 0;
  std::int64_t last = -1;
  while (true) {
    const auto now = Clock::now();
    const auto tick = static_cast<std::int64_t>((now - start) / period);
    if (tick >= frames) break;
    if (tick > last + 1) missed += static_cast<int>(tick - last - 1);
    path.present(tick);
    last = tick;
    std::this_thread::sleep_until(start + period * (tick + 1));
  }
  if (last < frames - 1) missed += static_cast<int>(frames - 1 - last);
  path.finish();
  return missed;
}

std::unique_ptr<FramePath> make_path(const std::string& mode, GpuState& state, WindowLikeSink& sink,
                                     StageTimes& times, std::vector<Track> tracks) {
  if (mode == "pipelined") return std::make_unique<PipelinedPath>(state, times, tracks);
  return std::make_unique<SerialPath>(state, sink, times, std::move(tracks));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: velto_bench_playback DATA_DIR [seconds] [serial|pipelined|both]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const double seconds = argc > 2 ? std::atof(argv[2]) : 20.0;
  const std::string which = argc > 3 ? argv[3] : "both";
  const int frames = std::max(1, static_cast<int>(seconds * kFps));

  setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
  StageTimes times;
  auto sink = std::make_shared<WindowLikeSink>();
  auto started = gpu::start_gpu(bench::offscreen_window(1920, 1080, sink));
  if (!started) {
    std::fprintf(stderr, "bench: %s\n", started.error().c_str());
    return 1;
  }
  GpuState& state = **started;
  state.set_preview_rect_locked(0, 0, 1920, 1080);

  std::vector<std::string> modes;
  if (which == "serial" || which == "both") modes.emplace_back("serial");
  if (which == "pipelined" || which == "both") modes.emplace_back("pipelined");

  std::printf("playback: %d frames of 1080p30 timeline on a 1920x1080 surface (%s)\n", frames,
              std::getenv("VK_ICD_FILENAMES"));
  std::printf("busy ms per frame: decode and conv(ersion) summed over tracks (on the workers when\n"
              "pipelined); upload = committing the uploads; draw = recording and submitting, plus the GPU's\n"
              "drawing; readback = copy and map after drawing; handover = the sink's present_frame\n");
  std::printf("%-10s %6s %9s %8s %7s | %37s %6s %6s %6s %8s %8s\n", "mode", "tracks",
              "frames/s", "ms/frame", "missed", "decode", "conv", "upload", "draw", "readback", "handover");
  for (const std::string& mode : modes) {
    for (int count = 1; count <= 3; ++count) {
      // Fast as it can.
      times.reset(state.surface());
      auto path = make_path(mode, state, *sink, times, tracks_for(dir, count));
      const RunFigures free_run = run_free(*path, *sink, frames);
      const double f = frames;
      std::printf("%-10s %6d %9.1f %8.2f %7s | %37.2f %6.2f %6.2f %6.2f %8.2f %8.2f\n", mode.c_str(), count,
                  free_run.fps, free_run.per_frame_ms, "", times.decode / f, times.convert / f, times.upload / f,
                  times.draw / f, times.readback / f, times.handover / f);
      path.reset();
      // Paced by the 30 fps clock, with fresh decoders.
      path = make_path(mode, state, *sink, times, tracks_for(dir, count));
      const int missed = run_paced(*path, frames);
      std::printf("%-10s %6d %9s %8s %7d   (paced at 30 fps, of %d ticks)\n", mode.c_str(), count, "", "", missed,
                  frames);
      std::printf("RESULT %s %d %.2f %d\n", mode.c_str(), count, free_run.fps, missed);
      std::fflush(stdout);
    }
  }
  return 0;
}
