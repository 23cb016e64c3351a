// The real output device, on a private sound server whose default sink is a null sink: the backend
// start-up opens the default output through cubeb as the program does (velto-headless
// --backend=real --audio=device), the engine plays a timeline with a tone, the device's thread
// pulls the mixer, and two recordings are made: what the program handed the device (its stream's
// callbacks, tapped) and what the server played (the sink's monitor). The engine must hand over the
// tone whole (no silence or jump of phase inside it but where a pump moved its sound to the
// picture) and in time; the server must play that sound and no other (silences it put in where
// the stream ran dry delay the sound, they lose none of it); and the latency the mixer reports
// (which lip sync counts on) must be the one the server sees for the stream. The latency is also
// read while the stream runs dry again and again, which must leave the program running.

#include <algorithm>
#include <atomic>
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
#include "device_backend.h"
#include "fixtures.h"
#include "model/clip.h"
#include "monitor_capture.h"
#include "output_tap.h"
#include "private_sound_server.h"
#include "process_runner.h"
#include "rework/audio_output/audio_pump.h"
#include "rework/audio_output/audio_source.h"
#include "rework/audio_output/output_device.h"
#include "rework/engine/engine_commands.h"
#include "rework/engine/engine_state.h"

namespace velto::audio {
namespace {

using namespace std::chrono_literals;
using testing::fixture;
using testing::MonitorCapture;
using testing::OutputTap;
using testing::PrivateSoundServer;
using Clock = std::chrono::steady_clock;

constexpr double kFps = 30.0;
constexpr std::int64_t kClipFrames = 45;  // 1.5 s of tone.wav (2 s, 440 Hz at 1/8 of full scale)
constexpr double kToneHz = 440.0;
// The fixture spreads a sine of 1/8 to both channels at -3 dB; the engine plays it at 0.8.
constexpr double kToneAmplitude = 0.125 * 0.70710678 * 0.8;
constexpr double kRate = MonitorCapture::kRate;
// How long after playback began the device may be handed the tone's first sound: the frame loop's
// first frame, the pump's start and its first decode, on a loaded machine (seen: about 0.03 s idle,
// up to 0.12 s beside 18 busy loops at a load of 35).
constexpr double kStartAllowance = 0.2;
// How far outside the moment playback stopped the device may be handed the tone's last sound.
constexpr double kEndTolerance = 0.1;
// The silence a pump's move may leave: the device's block in which the dropped sound is gone and
// the new sound not yet decoded, or two.
constexpr double kRealignmentSilence = 0.02;
// How much the sound the server played may differ from the sound it was handed: the tone's edges,
// found by a level on the sink's 16-bit samples, and for each underrun the server logged, what its
// rewind of the sink at the underrun's end adds to or takes from the monitor's record (seen: up to
// 3.7 ms each, at a load of 45).
constexpr double kPlayedTolerance = 0.003;
constexpr double kPlayedToleranceEachUnderrun = 0.004;
// How long before a silence or jump in the sound handed over the picture may have fallen behind
// for that to be the sound waiting for it: the stall it may carry on through, and a device block.
constexpr auto kBehindSpan = std::chrono::milliseconds(150);

// Everything a stream delivered, and when each block arrived (or, handed to the device, was made),
// with the pumps' count of moves of their sound (see below) as the block was made.
class Recording {
 public:
  void add(Clock::time_point at, std::span<const float> interleaved, std::uint64_t realignments = 0) {
    std::lock_guard lock(mutex_);
    samples_.insert(samples_.end(), interleaved.begin(), interleaved.end());
    blocks_.push_back({samples_.size() / MonitorCapture::kChannels, at, realignments});
  }
  void clear() {
    std::lock_guard lock(mutex_);
    samples_.clear();
    blocks_.clear();
  }
  std::vector<float> samples() {
    std::lock_guard lock(mutex_);
    return samples_;
  }
  // When the frame at `index` was delivered: its block's arrival, less the frames after it in the
  // block.
  std::optional<Clock::time_point> delivered_at(std::size_t index) {
    std::lock_guard lock(mutex_);
    const auto block = block_of(index);
    if (block == blocks_.end()) return std::nullopt;
    const double after = static_cast<double>(block->end - 1 - index) / kRate;
    return block->at - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(after));
  }
  // When the block that holds the frame at `index` was made (the device asked for it).
  std::optional<Clock::time_point> made_at(std::size_t index) {
    std::lock_guard lock(mutex_);
    const auto block = block_of(index);
    if (block == blocks_.end()) return std::nullopt;
    return block->at;
  }
  // Whether a pump moved its sound while the blocks that hold the frames from `first` to `last`
  // were made: the count of moves went up from the block before the first one's to the block
  // after the last one's. A move drops the queued sound, then counts, then decodes the sound it
  // moved to: the silence it leaves begins after the block before it and ends, with the moved
  // sound, after the count, however long the pump's thread is held up in between.
  bool moved_over(std::size_t first, std::size_t last) {
    std::lock_guard lock(mutex_);
    const auto from = block_of(first);
    const auto to = block_of(last);
    if (from == blocks_.end() || to == blocks_.end()) return false;
    const auto before = from == blocks_.begin() ? from : from - 1;
    const auto after = to + 1 == blocks_.end() ? to : to + 1;
    return after->realignments > before->realignments;
  }
  bool moved_at(std::size_t index) { return moved_over(index, index); }

 private:
  struct Block {
    std::size_t end;  // frames so far
    Clock::time_point at;
    std::uint64_t realignments;
  };
  std::vector<Block>::const_iterator block_of(std::size_t index) const {
    return std::upper_bound(blocks_.begin(), blocks_.end(), index,
                            [](std::size_t i, const Block& block) { return i < block.end; });
  }

  std::mutex mutex_;
  std::vector<float> samples_;  // interleaved stereo
  std::vector<Block> blocks_;
};

// The frame-ready payloads of one playback: waits for the stopped frame that ends it. Playback
// stopped (and with it the sound) after the last playing frame arrived and before the stopped one.
class PlaybackEvents final : public EventSink {
 public:
  struct Ends {
    Clock::time_point first_playing;
    Clock::time_point last_playing;
    Clock::time_point stopped;
    // The longest wait between two playing frames (the picture standing still), and when it ended.
    Clock::duration longest_wait;
    Clock::time_point longest_wait_ended;
    // Each playing frame: when it arrived, and its number.
    std::vector<std::pair<Clock::time_point, std::int64_t>> frames;
  };

  void emit(std::string_view event, std::string payload) override {
    if (event != "frame-ready") return;
    const auto value = nlohmann::json::parse(payload);
    std::lock_guard lock(mutex_);
    if (value["sequence"].get<std::uint64_t>() != sequence_) return;
    if (value["playback"]["isPlaying"].get<bool>()) {
      const auto now = Clock::now();
      if (playing_++ == 0) {
        first_playing_at_ = now;
      } else if (now - last_playing_at_ > longest_wait_) {
        longest_wait_ = now - last_playing_at_;
        longest_wait_ended_ = now;
      }
      last_playing_at_ = now;
      frames_.emplace_back(now, value["playback"]["currentFrame"].get<std::int64_t>());
    } else {
      stopped_at_ = Clock::now();
    }
    changed_.notify_all();
  }
  void watch(std::uint64_t sequence) {
    std::lock_guard lock(mutex_);
    sequence_ = sequence;
    playing_ = 0;
    longest_wait_ = {};
    frames_.clear();
    stopped_at_.reset();
  }

  // When the last playing frame and the stopped frame arrived, after at least one playing frame;
  // nothing after a minute.
  std::optional<Ends> wait_stopped() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 60s, [&] { return stopped_at_.has_value(); });
    if (playing_ == 0 || !stopped_at_) return std::nullopt;
    return Ends{first_playing_at_, last_playing_at_, *stopped_at_, longest_wait_, longest_wait_ended_, frames_};
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t sequence_ = 0;
  std::size_t playing_ = 0;
  Clock::time_point first_playing_at_;
  Clock::time_point last_playing_at_;
  Clock::duration longest_wait_{};
  Clock::time_point longest_wait_ended_;
  std::vector<std::pair<Clock::time_point, std::int64_t>> frames_;
  std::optional<Clock::time_point> stopped_at_;
};

// How far the picture fell behind the earliest pace it had kept, at its worst in the `span` up to
// `at`, in seconds: how much later than that pace a frame came (or, at `at`, the next frame is
// overdue). The sound waits for a picture that falls behind; a frame a little late (up to a frame)
// does not hold it.
double picture_behind(const std::vector<std::pair<Clock::time_point, std::int64_t>>& frames, Clock::time_point at,
                      Clock::duration span) {
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  double worst = 0.0;
  std::optional<double> best;  // the earliest a frame came, less its time in the picture
  const Clock::time_point origin = frames.empty() ? at : frames.front().first;
  for (std::size_t i = 0; i < frames.size() && frames[i].first <= at; ++i) {
    const double time_of_next = static_cast<double>(frames[i].second + 1 - frames.front().second) / kFps;
    const double came = seconds(frames[i].first - origin) - (time_of_next - 1.0 / kFps);
    best = best ? std::min(*best, came) : came;
    const Clock::time_point next = i + 1 < frames.size() && frames[i + 1].first <= at ? frames[i + 1].first : at;
    if (next < at - span) continue;
    worst = std::max(worst, seconds(next - origin) - (*best + time_of_next));
  }
  return worst;
}

using Backend = testing::DeviceBackend<PlaybackEvents>;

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
// the mean length of those within the slack of their median, the loudness as the median of their
// peaks, so that gaps and jumps of phase (many where the sound waited for a picture that fell
// behind) do not count.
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
  // How long it sounds: from its first to its last frame, less the silences inside it.
  double sound_seconds() const {
    std::size_t frames = last + 1 - first;
    for (const Silence& gap : gaps) frames -= gap.frames;
    return static_cast<double>(frames) / kRate;
  }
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
      // The first and the last stretch are cut by the level that finds the tone's ends. A tone that
      // starts away from a zero crossing (where in the file it starts follows the picture's pace)
      // rings just before that step through the output's resampler, and a sample of the ringing
      // may pass the level: taken as the tone's first, it leaves the cut stretch starting after it.
      std::erase_if(tone.jumps, [&](std::size_t at) {
        return at < tone.first + static_cast<std::size_t>(kHalfPeriodFrames) ||
               at + static_cast<std::size_t>(2.0 * kHalfPeriodFrames) > tone.last;
      });
    }
    std::sort(lengths.begin(), lengths.end());
    std::sort(peaks.begin(), peaks.end());
    const double median = lengths[lengths.size() / 2];
    double sum = 0.0;
    std::size_t counted = 0;
    for (const double length : lengths) {
      if (std::abs(length - median) > kPhaseSlack) continue;
      sum += length;
      ++counted;
    }
    tone.pitch[channel] = kRate / (2.0 * sum / static_cast<double>(counted));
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

  Recording heard_recording;
  auto capture =
      MonitorCapture::open([&](Clock::time_point at, std::span<const float> s) { heard_recording.add(at, s); });
  ASSERT_TRUE(capture) << capture.error() << "\nthe server's log:\n" << (*server)->log();
  Recording handed_recording;
  const OutputTap tap("Velto playback", [&](Clock::time_point at, std::span<const float> s) {
    handed_recording.add(at, s, audio_pump_realignments());
  });

  ::testing::internal::CaptureStderr();
  auto backend = std::make_unique<Backend>();
  const bool ready = backend->wait_ready();
  const std::string startup_lines = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ready) << backend->ready->failure() << "\n" << startup_lines;
  const auto output = backend->registry.get<AudioOutputStream>();
  ASSERT_TRUE(output) << "the start-up did not open the output device:\n" << startup_lines;
  const std::shared_ptr<AudioMixer> mixer = output->mixer();
  ASSERT_EQ(mixer->sample_rate(), MonitorCapture::kRate) << "the device does not run at the sink's rate";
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
  heard_recording.clear();
  handed_recording.clear();
  Clock::time_point started;
  const std::size_t underruns_before = (*server)->underruns("Velto playback").size();
  backend->with_engine([&](EngineState& e) {
    started = Clock::now();
    engine::start_playback(e);
    backend->events.watch(e.sequence());
  });
  const auto stopped = backend->events.wait_stopped();
  ASSERT_TRUE(stopped) << "the timeline did not play to its end within a minute";
  // What the device still holds when playback stops is heard after it.
  const std::uint64_t stop_frames = (*capture)->frames_captured();
  const auto flushed = Clock::now() + 10s;
  while ((*capture)->frames_captured() < stop_frames + MonitorCapture::kRate / 2 && Clock::now() < flushed) {
    std::this_thread::sleep_for(10ms);
  }
  (*capture)->close();
  const double input_latency = (*capture)->input_latency();
  const std::size_t underruns = (*server)->underruns("Velto playback").size() - underruns_before;
  const float level = static_cast<float>(kToneAmplitude / 10.0);

  // What the program handed the device.
  const std::vector<float> handed_samples = handed_recording.samples();
  const auto handed = find_tone(handed_samples, level);
  ASSERT_TRUE(handed) << "the device was handed no tone (" << handed_samples.size() / 2 << " frames handed over)";
  const auto made_first = handed_recording.made_at(handed->first);
  const auto made_last = handed_recording.made_at(handed->last);
  ASSERT_TRUE(made_first && made_last);
  const double made_begins = seconds_between(started, *made_first);
  const double made_ends = seconds_between(started, *made_last);
  const double played = seconds_between(started, stopped->stopped);
  const double last_frame = seconds_between(started, stopped->last_playing);
  const double first_frame = seconds_between(started, stopped->first_playing);

  // What the server played: the sink's monitor, its times in seconds since playback began (when
  // the sound was played, less what the capture itself holds back).
  const std::vector<float> heard_samples = heard_recording.samples();
  const auto heard = find_tone(heard_samples, level);
  ASSERT_TRUE(heard) << "nothing was heard on the sink's monitor (" << heard_samples.size() / 2
                     << " frames recorded)";
  const auto heard_at = [&](std::size_t frame) -> std::optional<double> {
    const auto at = heard_recording.delivered_at(frame);
    if (!at) return std::nullopt;
    return seconds_between(started, *at) - input_latency;
  };
  const auto heard_begins = heard_at(heard->first);
  ASSERT_TRUE(heard_begins);

  const double longest_wait = std::chrono::duration<double>(stopped->longest_wait).count();
  const double longest_wait_ended = seconds_between(started, stopped->longest_wait_ended);
  std::printf("output latency: mixer %.1f ms, server %.1f ms; the tone handed to the device from %.3f s to %.3f s "
              "after playback began (playing frames from %.3f s to %.3f s, at most %.3f s apart, until %.3f s; "
              "stopped %.3f s), heard from %.3f s; "
              "handed over: %zu gaps, %zu jumps, %.4f s of sound; heard: %zu gaps, %.4f s of sound; %zu underruns "
              "logged; %.1f / %.1f Hz, peak %.4f / %.4f\n",
              1000.0 * mixer_latency, 1000.0 * server_latency, made_begins, made_ends, first_frame, last_frame,
              longest_wait, longest_wait_ended, played,
              *heard_begins, handed->gaps.size(), handed->jumps.size(), handed->sound_seconds(), heard->gaps.size(),
              heard->sound_seconds(), underruns, heard->pitch[0], heard->pitch[1], heard->loudness[0],
              heard->loudness[1]);

  // In time: handed to the device soon after playback began (and heard one output latency later,
  // not before playback began).
  EXPECT_GE(made_begins, 0.0);
  EXPECT_LT(made_begins, kStartAllowance) << "the device was handed the tone's first sound late";
  EXPECT_GT(*heard_begins, -0.02) << "the tone was heard before playback began";
  // Whole: handed over until playback stopped (between the last playing frame and the stopped
  // one). (The pump passes over the sound it was late for at its start, to be heard with the
  // picture.)
  // (Earlier by as much as the last frame came late: the sound does not wait for a picture that
  // fell behind beyond the stall it carries on through.)
  const double last_frame_late = picture_behind(stopped->frames, stopped->last_playing, std::chrono::seconds(0));
  EXPECT_GT(made_ends, last_frame - kEndTolerance - last_frame_late)
      << "the device was handed the tone's last sound early (the last frame " << 1000.0 * last_frame_late
      << " ms behind its pace)";
  EXPECT_LT(made_ends, played + kEndTolerance) << "the device was handed the tone after playback stopped";
  // No silence inside what was handed over, nor a jump of its phase (sound left out, or played
  // twice), but a short silence where a pump dropped its queued sound to move it to the picture,
  // and where the picture fell behind by more than a frame (on a busy machine): the sound waits
  // for it.
  const auto fell_behind = [&](Clock::time_point made) {
    return picture_behind(stopped->frames, made, kBehindSpan) > 1.0 / kFps;
  };
  std::size_t waited = 0;
  for (const Silence& gap : handed->gaps) {
    const double length = static_cast<double>(gap.frames) / kRate;
    const auto made = handed_recording.made_at(gap.first);
    ASSERT_TRUE(made);
    if (fell_behind(*made)) {
      ++waited;
      continue;
    }
    EXPECT_TRUE(length <= kRealignmentSilence && handed_recording.moved_over(gap.first, gap.first + gap.frames - 1))
        << "the device was handed " << 1000.0 * length << " ms of silence inside the tone, "
        << seconds_between(started, *made) << " s after playback began (the picture "
        << 1000.0 * picture_behind(stopped->frames, *made, kBehindSpan) << " ms behind its pace)";
  }
  for (const std::size_t jump : handed->jumps) {
    const bool at_gap = std::any_of(handed->gaps.begin(), handed->gaps.end(), [&](const Silence& gap) {
      return jump + kGapFrames >= gap.first && jump <= gap.first + gap.frames + kGapFrames;
    });
    if (at_gap) continue;
    const auto made = handed_recording.made_at(jump);
    ASSERT_TRUE(made);
    if (fell_behind(*made)) {
      ++waited;
      continue;
    }
    EXPECT_TRUE(handed_recording.moved_at(jump))
        << "the tone handed to the device jumps in phase " << seconds_between(started, *made)
        << " s after playback began (the picture " << 1000.0 * picture_behind(stopped->frames, *made, kBehindSpan)
        << " ms behind its pace)";
  }
  if (waited > 0) std::printf("%zu silences or jumps where the picture fell behind\n", waited);
  // The server played that sound and no other: silences it put in where the stream ran dry delay
  // the sound but lose none of it, and nothing is played twice.
  EXPECT_NEAR(heard->sound_seconds(), handed->sound_seconds(),
              kPlayedTolerance + kPlayedToleranceEachUnderrun * static_cast<double>(underruns))
      << "the server played " << heard->sound_seconds() << " s of the tone, with " << heard->gaps.size()
      << " silences and " << underruns << " underruns logged; it was handed " << handed->sound_seconds() << " s";
  // Its pitch and loudness on both channels: the file's, at the engine's volume.
  for (std::size_t channel = 0; channel < 2; ++channel) {
    SCOPED_TRACE(channel == 0 ? "left" : "right");
    EXPECT_NEAR(heard->pitch[channel], kToneHz, kToneHz * 0.02);
    EXPECT_NEAR(heard->loudness[channel], kToneAmplitude, kToneAmplitude * 0.1);
  }

  backend.reset();
  capture->reset();
}

// A source that holds the device's thread up for `stall` once every `every` (as a loaded machine
// does), so that the stream runs dry on the server again and again; silence otherwise. Sources
// must not block: this one does so on purpose.
class StallingSource final : public AudioSource {
 public:
  StallingSource(std::uint32_t rate, Clock::duration stall, Clock::duration every, std::atomic<int>& stalls)
      : rate_(rate), stall_(stall), every_(every), stalls_(stalls) {}
  std::uint16_t channels() const override { return 2; }
  std::uint32_t sample_rate() const override { return rate_; }
  std::size_t read(std::span<float> out) override {
    if (Clock::now() >= next_stall_) {
      std::this_thread::sleep_for(stall_);
      next_stall_ = Clock::now() + every_;
      stalls_.fetch_add(1);
    }
    std::fill(out.begin(), out.end(), 0.0F);
    return out.size();
  }
  bool ended() const override { return false; }

 private:
  std::uint32_t rate_;
  Clock::duration stall_;
  Clock::duration every_;
  std::atomic<int>& stalls_;
  Clock::time_point next_stall_ = Clock::now() + every_;
};

// Leaves bytes that are not zero where the next calls' locals will lie, as a thread's earlier work
// does: a query must not depend on a local it did not set.
[[gnu::noinline]] void soil_stack() {
  volatile unsigned char bytes[16384];
  for (std::size_t i = 0; i < sizeof(bytes); ++i) bytes[i] = 0xA5;
}

TEST(OutputDevice, LatencyIsReadWhileTheStreamRunsDry) {
  auto server = PrivateSoundServer::start();
  ASSERT_TRUE(server) << "the private sound server cannot start: " << server.error();
  (*server)->use_in_this_process();
  // The sink runs before the streams come (a sink that has been idle pulls a new stream only after
  // a first long block).
  auto capture = MonitorCapture::open([](Clock::time_point, std::span<const float>) {});
  ASSERT_TRUE(capture) << capture.error() << "\nthe server's log:\n" << (*server)->log();
  ASSERT_TRUE(testing::wait_for_running_sink(**capture, nullptr, 30s)) << "the null sink did not run within 30 s";

  // Four streams at once, each fed by a source that stalls its device thread for 60 ms every 40
  // ms, far longer than the stream's buffer, so that each runs dry again and again (and after
  // each time the server reports on it anew). Each stream's latency is read all along by a thread
  // of its own, as the pumps do while playing (the mixer asks the device at most every 50 ms), so
  // that queries fall inside stalls, while the server's read position lies past what was written,
  // and while a report on the stream comes in. Five seconds of it.
  constexpr int kStreams = 4;
  std::atomic<int> stalls{0};
  std::vector<std::shared_ptr<AudioOutputStream>> streams;
  for (int i = 0; i < kStreams; ++i) {
    auto opened = AudioOutputStream::open_default();
    ASSERT_TRUE(opened) << opened.error() << "\nthe server's log:\n" << (*server)->log();
    (*opened)->mixer()->add(std::make_unique<StallingSource>((*opened)->mixer()->sample_rate(), 60ms, 40ms, stalls));
    streams.push_back(std::move(*opened));
  }
  std::mutex readings_mutex;
  std::vector<double> readings;
  {
    std::vector<std::jthread> readers;
    const auto until = Clock::now() + 5s;
    for (const auto& stream : streams) {
      readers.emplace_back([&, mixer = stream->mixer()] {
        std::vector<double> mine;
        while (Clock::now() < until) {
          soil_stack();
          mine.push_back(mixer->output_latency());
          std::this_thread::sleep_for(1ms);
        }
        std::lock_guard lock(readings_mutex);
        readings.insert(readings.end(), mine.begin(), mine.end());
      });
    }
  }
  streams.clear();

  EXPECT_GE(stalls.load(), 50);
  const std::size_t underruns = (*server)->underruns("Velto playback").size();
  EXPECT_GE(underruns, 50u) << "the stream did not run dry on the server; its log:\n" << (*server)->log();
  const auto [lowest, highest] = std::minmax_element(readings.begin(), readings.end());
  EXPECT_GE(*lowest, 0.0);
  EXPECT_LT(*highest, 1.0) << "the latency read through the stalls reached " << *highest << " s";
  std::printf("%d stalls, %zu underruns logged, %zu latency readings from %.1f to %.1f ms\n", stalls.load(), underruns,
              readings.size(), 1000.0 * *lowest, 1000.0 * *highest);
}

}  // namespace
}  // namespace velto::audio
