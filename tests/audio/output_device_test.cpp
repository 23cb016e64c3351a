// The real output device, on a private sound server whose default sink is a null sink: the backend
// start-up opens the default output through cubeb as the program does (velto-headless
// --backend=real --audio=device), the engine plays a timeline with a tone, the device's thread
// pulls the mixer, and the sink's monitor records what the device played. The tone must arrive
// whole (its pitch, its loudness, its length, no silence or jump of phase inside it but where the
// server logged an underrun) and in time, and the latency the mixer reports (which lip sync counts
// on) must be the one the server sees for the stream.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/event_sink.h"
#include "base/main_thread.h"
#include "fixtures.h"
#include "model/clip.h"
#include "monitor_capture.h"
#include "private_sound_server.h"
#include "process_runner.h"
#include "rework/audio_output/audio_pump.h"
#include "rework/audio_output/output_device.h"
#include "rework/engine/engine_commands.h"
#include "rework/engine/engine_state.h"
#include "runtime/backend_ready.h"
#include "runtime/ordered_lock.h"
#include "runtime/runtime.h"
#include "runtime/state_registry.h"
#include "webgpu/headless_backend.h"
#include "with_engine.h"

namespace velto::audio {
namespace {

using namespace std::chrono_literals;
using testing::fixture;
using testing::MonitorCapture;
using testing::PrivateSoundServer;
using Clock = std::chrono::steady_clock;

constexpr double kFps = 30.0;
constexpr std::int64_t kClipFrames = 45;  // 1.5 s of tone.wav (2 s, 440 Hz at 1/8 of full scale)
constexpr double kToneHz = 440.0;
// The fixture spreads a sine of 1/8 to both channels at -3 dB; the engine plays it at 0.8.
constexpr double kToneAmplitude = 0.125 * 0.70710678 * 0.8;
constexpr double kRate = MonitorCapture::kRate;
// How much later than the device's latency after playback began the tone may start: the frame
// loop's first frame and the pump's start, slowed on a loaded machine.
constexpr double kStartAllowance = 0.5;
// How far outside the moment playback stopped, plus what the device held then, the tone may end.
constexpr double kEndTolerance = 0.1;
// How far from a silence an underrun the server logged, or a pump's move of its sound, may lie to
// explain it (the monitor's blocks arrive late on a loaded machine).
constexpr double kMomentWindow = 0.1;
// The silence a pump's move may leave: the device's block in which the dropped sound is gone and
// the new sound not yet decoded, or two.
constexpr double kRealignmentSilence = 0.02;

// Everything the monitor delivered, and when each block arrived.
class Recording {
 public:
  void add(Clock::time_point at, std::span<const float> interleaved) {
    std::lock_guard lock(mutex_);
    samples_.insert(samples_.end(), interleaved.begin(), interleaved.end());
    block_ends_.emplace_back(samples_.size() / MonitorCapture::kChannels, at);
  }
  void clear() {
    std::lock_guard lock(mutex_);
    samples_.clear();
    block_ends_.clear();
  }
  std::vector<float> samples() {
    std::lock_guard lock(mutex_);
    return samples_;
  }
  // When the frame at `index` was delivered: its block's arrival, less the frames after it in the
  // block.
  std::optional<Clock::time_point> delivered_at(std::size_t index) {
    std::lock_guard lock(mutex_);
    const auto block = std::upper_bound(block_ends_.begin(), block_ends_.end(), index,
                                        [](std::size_t i, const auto& end) { return i < end.first; });
    if (block == block_ends_.end()) return std::nullopt;
    const double after = static_cast<double>(block->first - 1 - index) / kRate;
    return block->second - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(after));
  }

 private:
  std::mutex mutex_;
  std::vector<float> samples_;                                         // interleaved stereo
  std::vector<std::pair<std::size_t, Clock::time_point>> block_ends_;  // frames so far, arrival
};

// The frame-ready payloads of one playback: waits for the stopped frame that ends it. Playback
// stopped (and with it the sound) after the last playing frame arrived and before the stopped one.
class PlaybackEvents final : public EventSink {
 public:
  struct Ends {
    Clock::time_point last_playing;
    Clock::time_point stopped;
  };

  void emit(std::string_view event, std::string payload) override {
    if (event != "frame-ready") return;
    const auto value = nlohmann::json::parse(payload);
    std::lock_guard lock(mutex_);
    if (value["sequence"].get<std::uint64_t>() != sequence_) return;
    if (value["playback"]["isPlaying"].get<bool>()) {
      ++playing_;
      last_playing_at_ = Clock::now();
    } else {
      stopped_at_ = Clock::now();
    }
    changed_.notify_all();
  }
  void watch(std::uint64_t sequence) {
    std::lock_guard lock(mutex_);
    sequence_ = sequence;
    playing_ = 0;
    stopped_at_.reset();
  }

  // When the last playing frame and the stopped frame arrived, after at least one playing frame;
  // nothing after a minute.
  std::optional<Ends> wait_stopped() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 60s, [&] { return stopped_at_.has_value(); });
    if (playing_ == 0 || !stopped_at_) return std::nullopt;
    return Ends{last_playing_at_, *stopped_at_};
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t sequence_ = 0;
  std::size_t playing_ = 0;
  Clock::time_point last_playing_at_;
  std::optional<Clock::time_point> stopped_at_;
};

// When pumps moved their sound to the picture (dropping what they had queued) while it runs: the
// pumps' count of such moves, watched every millisecond.
class RealignmentWatch {
 public:
  RealignmentWatch()
      : thread_([this](std::stop_token token) {
          std::uint64_t seen = audio_pump_realignments();
          while (!token.stop_requested()) {
            const std::uint64_t now = audio_pump_realignments();
            if (now != seen) {
              std::lock_guard lock(mutex_);
              for (; seen < now; ++seen) at_.push_back(Clock::now());
            }
            std::this_thread::sleep_for(1ms);
          }
        }) {}
  std::vector<Clock::time_point> stop() {
    thread_.request_stop();
    thread_.join();
    std::lock_guard lock(mutex_);
    return at_;
  }

 private:
  std::mutex mutex_;
  std::vector<Clock::time_point> at_;
  std::jthread thread_;
};

class NoMainThread final : public MainThread {
 public:
  void post(std::function<void()> job) override { job(); }
  bool is_current() const override { return false; }
};

// The backend as velto-headless --backend=real --audio=device starts it.
struct Backend {
  PlaybackEvents events;
  NoMainThread main_thread;
  Runtime runtime;
  StateRegistry registry;
  std::shared_ptr<BackendReady> ready = std::make_shared<BackendReady>();

  Backend() {
    registry.manage(ready);
    gpu::headless_backend_start()(
        headless::BackendContext{runtime, registry, main_thread, events, ready, nullptr, /*audio_device=*/true});
  }
  ~Backend() { runtime.shutdown(); }

  bool wait_ready() {
    const auto give_up = Clock::now() + 60s;
    while (ready->status() == BackendReady::Status::pending && Clock::now() < give_up) std::this_thread::sleep_for(10ms);
    return ready->status() == BackendReady::Status::ready;
  }

  // Runs `body(EngineState&)` under the engine lock, as a command does, and waits for it.
  template <class Body>
  void with_engine(Body body) {
    const auto lock = registry.get<OrderedMutex<EngineState>>();
    engine::testing::with_engine(runtime, *lock, std::move(body));
  }
};

model::Timeline tone_timeline() {
  model::AudioClip clip;
  clip.base.id = "tone";
  clip.base.asset_id = "tone";
  clip.base.out_point = static_cast<double>(kClipFrames);
  model::Timeline timeline;
  timeline.fps = kFps;
  timeline.audio_track = {model::TimelineTrack{"a1", "A", {model::Clip{model::ClipKind::Audio, clip}}}};
  return timeline;
}

// What the server sees of the device's stream ("Velto playback"): its format and its latency (the
// stream's buffer and the sink's), or why it cannot tell.
struct ServerStream {
  std::string format;
  double latency = 0.0;
};
Result<ServerStream> server_stream() {
  const auto pactl = testing::find_on_path("pactl");
  if (!pactl) return fail("pactl is not on PATH (Debian's pulseaudio-utils, installed by scripts/setup)");
  const auto run = velto::testing::run_process(pactl->string(), {"--format=json", "list", "sink-inputs"}, "");
  if (run.exit_code != 0) return fail("pactl failed (exit code " + std::to_string(run.exit_code) + "): " + run.out);
  const auto inputs = nlohmann::json::parse(run.out, nullptr, false);
  if (!inputs.is_array()) return fail("pactl's list is not JSON: " + run.out);
  for (const auto& input : inputs) {
    if (input["properties"].value("media.name", "") != "Velto playback") continue;
    return ServerStream{input.value("sample_specification", ""),
                        (input.value("buffer_latency_usec", 0.0) + input.value("sink_latency_usec", 0.0)) / 1e6};
  }
  return fail("the server has no stream named \"Velto playback\": " + run.out);
}

// The tone as the monitor recorded it (interleaved stereo): where it starts and ends (the first and
// last frame above `level` on either channel), the runs of silence inside it longer than a sine's
// half period could make (both channels below `level`), where its phase jumps, and per channel its
// pitch and loudness from its half periods (the stretches between sign changes): the pitch from
// their mean length, the loudness as the median of their peaks, leaving out the tenth at either end
// so that a gap or a jump of phase does not count.
struct Silence {
  std::size_t first = 0;  // frame
  std::size_t frames = 0;
};
struct HeardTone {
  std::size_t first = 0;
  std::size_t last = 0;
  std::vector<Silence> gaps;
  // Where the tone's phase jumps (the frame at which a half period of the wrong length begins, on
  // the left channel): sound left out or played twice.
  std::vector<std::size_t> jumps;
  double pitch[2] = {0.0, 0.0};
  double loudness[2] = {0.0, 0.0};
};

// Silences up to this long are left alone: about two periods of the tone.
constexpr std::size_t kGapFrames = static_cast<std::size_t>(0.005 * kRate);
// A half period of the tone is this many frames; one that is longer or shorter by more than the
// slack is a jump of phase (a tenth of a half period or so).
constexpr double kHalfPeriodFrames = kRate / (2.0 * kToneHz);
constexpr double kPhaseSlack = 5.0;

std::optional<HeardTone> find_tone(const std::vector<float>& s, float level) {
  const std::size_t frames = s.size() / 2;
  const auto loud = [&](std::size_t i) { return std::abs(s[2 * i]) >= level || std::abs(s[2 * i + 1]) >= level; };
  HeardTone tone;
  while (tone.first < frames && !loud(tone.first)) ++tone.first;
  if (tone.first == frames) return std::nullopt;
  tone.last = frames - 1;
  while (!loud(tone.last)) --tone.last;
  std::size_t run = 0;
  for (std::size_t i = tone.first; i <= tone.last; ++i) {
    if (!loud(i)) {
      ++run;
      continue;
    }
    if (run > kGapFrames) tone.gaps.push_back({i - run, run});
    run = 0;
  }
  for (std::size_t channel = 0; channel < 2; ++channel) {
    std::vector<double> lengths;
    std::vector<double> peaks;
    std::size_t since = tone.first;
    float peak = 0.0F;
    for (std::size_t i = tone.first + 1; i <= tone.last; ++i) {
      const float v = s[2 * i + channel];
      peak = std::max(peak, std::abs(v));
      if ((v >= 0.0F) == (s[2 * (i - 1) + channel] >= 0.0F)) continue;
      lengths.push_back(static_cast<double>(i - since));
      peaks.push_back(static_cast<double>(peak));
      if (channel == 0 && std::abs(lengths.back() - kHalfPeriodFrames) > kPhaseSlack) tone.jumps.push_back(since);
      since = i;
      peak = 0.0F;
    }
    if (lengths.size() < 20) return tone;
    if (channel == 0) {
      // The first and the last stretch are cut by the level that finds the tone's ends.
      std::erase_if(tone.jumps, [&](std::size_t at) {
        return at == tone.first || at + static_cast<std::size_t>(2.0 * kHalfPeriodFrames) > tone.last;
      });
    }
    std::sort(lengths.begin(), lengths.end());
    std::sort(peaks.begin(), peaks.end());
    const std::size_t cut = lengths.size() / 10;
    double sum = 0.0;
    for (std::size_t i = cut; i < lengths.size() - cut; ++i) sum += lengths[i];
    tone.pitch[channel] = kRate / (2.0 * sum / static_cast<double>(lengths.size() - 2 * cut));
    tone.loudness[channel] = peaks[peaks.size() / 2];
  }
  return tone;
}

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

TEST(OutputDevice, TimelineToneArrivesWholeAndInTimeWithTheDevicesLatency) {
  // Declared first, gone last: the server outlives every stream on it.
  auto server = PrivateSoundServer::start();
  ASSERT_TRUE(server) << "the private sound server cannot start: " << server.error();
  (*server)->use_in_this_process();

  Recording recording;
  auto capture = MonitorCapture::open([&](Clock::time_point at, std::span<const float> s) { recording.add(at, s); });
  ASSERT_TRUE(capture) << capture.error() << "\nthe server's log:\n" << (*server)->log();

  ::testing::internal::CaptureStderr();
  auto backend = std::make_unique<Backend>();
  const bool ready = backend->wait_ready();
  const std::string startup_lines = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ready) << backend->ready->failure() << "\n" << startup_lines;
  const auto output = backend->registry.get<AudioOutputStream>();
  ASSERT_TRUE(output) << "the start-up did not open the output device:\n" << startup_lines;
  const std::shared_ptr<AudioMixer> mixer = output->mixer();
  ASSERT_TRUE(testing::wait_for_running_sink(**capture, mixer, 30s))
      << "the null sink did not run, with the output's latency known, within 30 s (latency "
      << mixer->output_latency() << " s, " << (*capture)->frames_captured() << " frames captured)\nthe server's log:\n"
      << (*server)->log();

  // The device's stream as the server sees it: the mixer's format, and the latency the mixer
  // reports. Both move with the stream's buffer fill (and drop to nothing when the device's thread
  // is late on a loaded machine), so each is read a few times side by side and their medians count.
  std::vector<double> mixer_readings;
  std::vector<double> server_readings;
  for (int i = 0; i < 15; ++i) {
    const auto seen = server_stream();
    ASSERT_TRUE(seen) << seen.error();
    if (i == 0) {
      EXPECT_EQ(seen->format, "float32le 2ch " + std::to_string(mixer->sample_rate()) + "Hz");
    }
    server_readings.push_back(seen->latency);
    mixer_readings.push_back(mixer->output_latency());
    std::this_thread::sleep_for(60ms);  // past the mixer's 50 ms between queries
  }
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  const double mixer_latency = median(mixer_readings);
  const double server_latency = median(server_readings);
  EXPECT_GT(server_latency, 0.0);
  EXPECT_NEAR(mixer_latency, server_latency, 0.005 + 0.35 * server_latency)
      << "the mixer reports " << mixer_latency << " s, the server " << server_latency << " s";

  model::MediaPool pool;
  model::MediaAsset asset;
  asset.id = "tone";
  asset.name = "tone";
  asset.path = fixture("tone.wav");
  pool.assets.push_back(asset);
  backend->with_engine([&](EngineState& e) {
    engine::update_media_pool(e, pool);
    engine::update_timelines(e, {tone_timeline()});
    engine::seek_to(e, 0);
  });
  recording.clear();
  Clock::time_point started;
  RealignmentWatch realignment_watch;
  const std::size_t underruns_before = (*server)->underruns("Velto playback").size();
  backend->with_engine([&](EngineState& e) {
    started = Clock::now();
    engine::start_playback(e);
    backend->events.watch(e.sequence());
  });
  const auto stopped = backend->events.wait_stopped();
  ASSERT_TRUE(stopped) << "the timeline did not play to its end within a minute";
  const std::vector<Clock::time_point> realignments = realignment_watch.stop();
  // What the device still holds when playback stops is heard after it.
  const std::uint64_t stop_frames = (*capture)->frames_captured();
  const auto flushed = Clock::now() + 10s;
  while ((*capture)->frames_captured() < stop_frames + MonitorCapture::kRate / 2 && Clock::now() < flushed) {
    std::this_thread::sleep_for(10ms);
  }
  (*capture)->close();
  const double input_latency = (*capture)->input_latency();
  const std::vector<float> s = recording.samples();

  std::vector<Clock::time_point> underruns = (*server)->underruns("Velto playback");
  underruns.erase(underruns.begin(), underruns.begin() + static_cast<std::ptrdiff_t>(underruns_before));
  const auto tone = find_tone(s, static_cast<float>(kToneAmplitude / 10.0));
  ASSERT_TRUE(tone) << "nothing was heard on the sink's monitor (" << s.size() / 2 << " frames recorded)";
  // Times on the monitor, in seconds since playback began: when the sound was played, less what the
  // capture itself holds back.
  const auto heard_at = [&](std::size_t frame) -> std::optional<double> {
    const auto at = recording.delivered_at(frame);
    if (!at) return std::nullopt;
    return seconds_between(started, *at) - input_latency;
  };
  const auto begins = heard_at(tone->first);
  const auto ends = heard_at(tone->last);
  ASSERT_TRUE(begins && ends);
  const double heard = *ends - *begins;
  const double played = seconds_between(started, stopped->stopped);
  const double last_frame = seconds_between(started, stopped->last_playing);
  // The server's underruns and the pumps' moves, for the messages.
  const auto report_moments = [&] {
    std::ostringstream out;
    out << "\nunderruns at";
    for (const Clock::time_point at : underruns) out << " " << seconds_between(started, at);
    out << " s; re-alignments at";
    for (const Clock::time_point at : realignments) out << " " << seconds_between(started, at);
    out << " s";
    return out.str();
  };
  std::printf("output latency: mixer %.1f ms, server %.1f ms; the tone heard from %.3f s to %.3f s after playback "
              "began (last playing frame %.3f s, stopped %.3f s); %zu gaps, %zu jumps, %zu underruns, %zu "
              "re-alignments; %.1f / %.1f Hz, peak %.4f / %.4f\n",
              1000.0 * mixer_latency, 1000.0 * server_latency, *begins, *ends, last_frame, played, tone->gaps.size(),
              tone->jumps.size(), underruns.size(), realignments.size(), tone->pitch[0], tone->pitch[1],
              tone->loudness[0], tone->loudness[1]);

  // In time: not before playback began, and after it no later than the device's latency and the
  // pump's start (which a loaded machine slows) allow.
  EXPECT_GT(*begins, -0.02);
  EXPECT_LT(*begins, mixer_latency + kStartAllowance) << "the tone started late";
  // Whole: from its start until playback stopped (between the last playing frame and the stopped
  // one), and on for what the device held then, and the silences that held its sound back. (The
  // pump passes over the sound it was late for at its start, to be heard with the picture.)
  double silent = 0.0;
  for (const Silence& gap : tone->gaps) silent += static_cast<double>(gap.frames) / kRate;
  EXPECT_GT(heard, last_frame + mixer_latency - *begins - kEndTolerance)
      << "the tone lasted " << heard << " s, to " << *ends << " s after playback began; the last playing frame "
      << last_frame << " s after it";
  EXPECT_LT(heard, played + mixer_latency + silent - *begins + kEndTolerance)
      << "the tone lasted " << heard << " s, to " << *ends << " s after playback began; the stopped frame "
      << played << " s after it; " << silent << " s of silences inside it";
  // No silence inside it but where the server found the device's stream empty (the device's
  // thread not run in time on a loaded machine), or a short one where a pump dropped its queued
  // sound to move it to the picture: any other silence the engine hands the device is a fault.
  const auto near = [&](const std::vector<Clock::time_point>& moments, double from, double to) {
    return std::any_of(moments.begin(), moments.end(), [&](Clock::time_point at) {
      const double t = seconds_between(started, at);
      return t >= from - kMomentWindow && t <= to + kMomentWindow;
    });
  };
  for (const Silence& gap : tone->gaps) {
    const auto from = heard_at(gap.first);
    const auto to = heard_at(gap.first + gap.frames - 1);
    ASSERT_TRUE(from && to);
    const double length = static_cast<double>(gap.frames) / kRate;
    const bool underrun = near(underruns, *from, *to);
    const bool moved = length <= kRealignmentSilence && near(realignments, *from, *to);
    EXPECT_TRUE(underrun || moved) << "silence inside the tone from " << *from << " s for " << 1000.0 * length
                                   << " ms while the device's stream had sound" << report_moments();
  }
  // Nor a jump of its phase (sound left out, or played twice) but where one of those happened, or
  // at a silence judged above.
  for (const std::size_t jump : tone->jumps) {
    const bool at_gap = std::any_of(tone->gaps.begin(), tone->gaps.end(), [&](const Silence& gap) {
      return jump + kGapFrames >= gap.first && jump <= gap.first + gap.frames + kGapFrames;
    });
    if (at_gap) continue;
    const auto at = heard_at(jump);
    ASSERT_TRUE(at);
    EXPECT_TRUE(near(underruns, *at, *at) || near(realignments, *at, *at))
        << "the tone's phase jumps at " << *at << " s while the device's stream had sound" << report_moments();
  }
  // Its pitch and loudness on both channels: the file's, at the engine's volume.
  for (std::size_t channel = 0; channel < 2; ++channel) {
    SCOPED_TRACE(channel == 0 ? "left" : "right");
    EXPECT_NEAR(tone->pitch[channel], kToneHz, kToneHz * 0.02);
    EXPECT_NEAR(tone->loudness[channel], kToneAmplitude, kToneAmplitude * 0.1);
  }

  backend.reset();
  capture->reset();
}

}  // namespace
}  // namespace velto::audio
