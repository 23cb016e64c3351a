// The audio output without a device: the pump's channel and source, the mixer's conversion, which
// clips sound at a frame, and timeline sound pulled from the mixer directly.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "model/clip.h"
#include "rework/audio_output/audio_mixer.h"
#include "rework/audio_output/channel_source.h"
#include "rework/audio_output/chunk_channel.h"
#include "rework/audio_output/output_device.h"
#include "rework/audio_output/sound_thread_priority.h"
#include "rework/audio_output/sync_audio.h"
#include "rework/engine_audio/engine_audio.h"
#include "device_thread.h"
#include "thread_count.h"

namespace velto::audio {
namespace {

using namespace std::chrono_literals;
using testing::fixture;

TEST(ChannelSource, YieldsChunksInOrderThenSilenceUntilStopped) {
  auto channel = std::make_shared<ChunkChannel>(4);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  ChannelSource source(channel, stop, 8000, 1, 0.5F);
  EXPECT_EQ(source.channels(), 1);
  EXPECT_EQ(source.sample_rate(), 8000U);
  ASSERT_EQ(channel->send({1.0F, 2.0F, 3.0F}, *stop), ChunkChannel::SendOutcome::sent);
  ASSERT_EQ(channel->send({}, *stop), ChunkChannel::SendOutcome::sent);  // skipped
  ASSERT_EQ(channel->send({4.0F}, *stop), ChunkChannel::SendOutcome::sent);

  std::vector<float> out(6, -1.0F);
  EXPECT_EQ(source.read(out), 6U);
  // The gain applies to every sample; what has not arrived is silence, not an end.
  EXPECT_EQ(out, (std::vector<float>{0.5F, 1.0F, 1.5F, 2.0F, 0.0F, 0.0F}));

  stop->store(true);
  EXPECT_TRUE(source.ended());
  EXPECT_EQ(source.read(out), 0U);
}

TEST(ChunkChannel, AFullChannelGivesUpOnStopOrWhenTheReceiverIsGone) {
  std::atomic<bool> stop{false};
  auto channel = std::make_shared<ChunkChannel>(2);
  ASSERT_EQ(channel->send({1.0F}, stop), ChunkChannel::SendOutcome::sent);
  ASSERT_EQ(channel->send({2.0F}, stop), ChunkChannel::SendOutcome::sent);
  EXPECT_EQ(channel->queued(), 2U);

  std::thread stopper([&] {
    std::this_thread::sleep_for(30ms);
    stop.store(true);
  });
  EXPECT_EQ(channel->send({3.0F}, stop), ChunkChannel::SendOutcome::stopped);
  stopper.join();

  std::atomic<bool> running{false};
  {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    ChannelSource source(channel, flag, 8000, 1, 1.0F);
  }
  EXPECT_EQ(channel->send({3.0F}, running), ChunkChannel::SendOutcome::receiver_gone);
}

// A source of one constant value for a given number of frames.
class ConstantSource final : public AudioSource {
 public:
  ConstantSource(std::uint16_t channels, std::uint32_t rate, float value, std::size_t frames)
      : channels_(channels), rate_(rate), value_(value), left_(frames * channels) {}
  std::uint16_t channels() const override { return channels_; }
  std::uint32_t sample_rate() const override { return rate_; }
  std::size_t read(std::span<float> out) override {
    const std::size_t n = std::min(out.size(), left_);
    std::fill_n(out.begin(), n, value_);
    left_ -= n;
    return n;
  }
  bool ended() const override { return false; }

 private:
  std::uint16_t channels_;
  std::uint32_t rate_;
  float value_;
  std::size_t left_;
};

TEST(AudioMixer, ConvertsSumsAndDropsEndedSources) {
  AudioMixer mixer(2, 48000);
  // Half a second of mono at 24000 Hz, and a tenth of a second of stereo at the mixer's format.
  mixer.add(std::make_unique<ConstantSource>(1, 24000, 0.25F, 12000));
  mixer.add(std::make_unique<ConstantSource>(2, 48000, 0.5F, 4800));
  EXPECT_EQ(mixer.source_count(), 2U);

  std::vector<float> out(2 * 2400);  // 50 ms
  mixer.mix(out);
  // Past the resampler's start, both channels hold the mono value (spread to left and right) plus
  // the stereo one.
  const float left = out[2 * 1200];
  const float right = out[2 * 1200 + 1];
  EXPECT_EQ(left, right);
  EXPECT_GT(left, 0.5F + 0.1F);
  EXPECT_LT(left, 0.5F + 0.3F);

  std::vector<float> rest(2 * 48000);
  mixer.mix(rest);  // the stereo source ends in here, the mono one too (0.5 s at its rate)
  mixer.mix(out);
  EXPECT_EQ(mixer.source_count(), 0U);
  for (float v : out) ASSERT_EQ(v, 0.0F);
}

TEST(AudioMixer, DropsSourcesStoppedBeforeAnyMix) {
  AudioMixer mixer(2, 48000);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  mixer.add(std::make_unique<ChannelSource>(std::make_shared<ChunkChannel>(2), stop, 48000, 2, 1.0F));
  EXPECT_EQ(mixer.source_count(), 1U);
  stop->store(true);
  mixer.add(std::make_unique<ConstantSource>(2, 48000, 0.5F, 10));
  EXPECT_EQ(mixer.source_count(), 1U);
}

TEST(AudioOutput, WithoutTheDeviceTheDevicelessMixerAndOneLine) {
  ::testing::internal::CaptureStderr();
  const AudioOutput output = open_audio_output(false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "no audio output device available (the output device is turned off), continuing without audio "
            "playback\n");
  EXPECT_FALSE(output.stream);
  ASSERT_TRUE(output.mixer);
  EXPECT_EQ(output.mixer->channels(), 2);
  EXPECT_EQ(output.mixer->sample_rate(), 48000U);
}

// ---------------------------------------------------------------------------------------------

model::Clip audio_clip(const std::string& id, const std::string& asset, std::int64_t start, double in,
                       double out) {
  model::AudioClip clip;
  clip.base.id = id;
  clip.base.asset_id = asset;
  clip.base.in_point = in;
  clip.base.out_point = out;
  clip.start_frame = start;
  return model::Clip{model::ClipKind::Audio, clip};
}

model::Clip video_clip(const std::string& id, const std::string& asset) {
  model::VideoClip clip;
  clip.base.id = id;
  clip.base.asset_id = asset;
  clip.base.out_point = 1000;
  return model::Clip{model::ClipKind::Video, clip};
}

model::MediaAsset asset(const std::string& id, std::optional<std::string> path,
                        std::optional<std::string> hash = std::nullopt) {
  model::MediaAsset a;
  a.id = id;
  a.path = std::move(path);
  a.hash = std::move(hash);
  return a;
}

TEST(SoundingClips, TracksStatesAndAssets) {
  model::Timeline timeline;
  timeline.fps = 25;
  timeline.video_track = {{"v1", "", {video_clip("pic", "a"), audio_clip("on-video", "a", 0, 0, 100)}}};
  timeline.audio_track = {
      {"a1", "", {audio_clip("one", "a", 10, 50, 70.5)}},  // frames 10 … 30 (round(20.5) = 21)
      {"a2", "", {audio_clip("two", "h", 0, 0, 100), audio_clip("nopath", "b", 0, 0, 100)}},
  };
  const std::vector<model::MediaAsset> assets = {
      asset("a", "/a.wav"),
      asset("b", std::nullopt),  // the first match has no path: silent, the later one is not tried
      asset("b", "/b-later.wav"),
      asset("x", "/h.wav", "h"),  // matched by its hash
  };
  const std::vector<model::Timeline> timelines = {timeline};
  auto ids = [&](std::int64_t frame, const model::AudioTrackUiStates& states) {
    std::vector<std::string> out;
    for (const SoundingClip& c : sounding_clips(assets, timelines, frame, states)) out.push_back(c.clip_id);
    return out;
  };
  using V = std::vector<std::string>;
  struct Case {
    std::int64_t frame;
    model::AudioTrackUiStates states;
    V expected;
  };
  const std::vector<Case> cases = {
      {20, {}, V{"on-video", "one", "two"}},
      {9, {}, V{"on-video", "two"}},
      {30, {}, V{"on-video", "one", "two"}},
      {31, {}, V{"on-video", "two"}},
      {-1, {}, V{}},
      {std::numeric_limits<std::int64_t>::min(), {}, V{}},
      {20, {{"a1", {true, false}}}, V{"on-video", "two"}},
      // With a soloed audio track only soloed tracks sound, video tracks included.
      {20, {{"a2", {false, true}}}, V{"two"}},
      {20, {{"a2", {false, true}}, {"v1", {false, true}}}, V{"on-video", "two"}},
      // A solo on a video track alone does not switch solo on.
      {20, {{"v1", {false, true}}}, V{"on-video", "one", "two"}},
      {20, {{"v1", {true, false}}}, V{"one", "two"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(c.frame, c.states), c.expected) << "frame " << c.frame;

  const auto at20 = sounding_clips(assets, timelines, 20, {});
  ASSERT_EQ(at20.size(), 3U);
  // Its sound ends at its out point.
  EXPECT_EQ(at20[1], (SoundingClip{"one", "/a.wav", (10 + 50) / 25.0, 1.0, 70.5 / 25.0}));
  EXPECT_EQ(at20[2].path, "/h.wav");
  EXPECT_TRUE(sounding_clips(assets, {}, 20, {}).empty());
}

// Timeline sound pulled straight from a mixer that no device plays.
class TimelineSound : public ::testing::Test {
 protected:
  static constexpr double kFps = 30;
  static constexpr std::uint32_t kRate = 48000;

  TimelineSound() {
    // The clip plays the file from 1.0 s (frame 30 at 30 fps) at timeline frame 0.
    model::Timeline timeline;
    timeline.fps = kFps;
    timeline.audio_track = {{"a1", "", {audio_clip("tone", "ramp", 0, 30, 120)}}};
    timelines_ = {timeline};
    assets_ = {asset("ramp", fixture("ramp440.flac"))};
  }

  // Pulls `seconds` of sound in 10 ms blocks as a device would, in real time (never faster, so the
  // pump is not outrun), keeping the playhead `lead` ahead of what was pulled, and returns the
  // interleaved stereo samples.
  std::vector<float> pull(double seconds, double lead) {
    std::vector<float> all;
    std::vector<float> block(2 * kRate / 100);
    const auto blocks = static_cast<int>(seconds * 100);
    for (int i = 0; i < blocks; ++i) {
      const double pulled = static_cast<double>(all.size()) / 2.0 / kRate;
      counter_->store(static_cast<std::int64_t>((pulled + lead) * kFps));
      std::this_thread::sleep_for(10ms);
      mixer_->mix(block);
      all.insert(all.end(), block.begin(), block.end());
    }
    return all;
  }

  std::shared_ptr<AudioMixer> mixer_ = make_deviceless_mixer();
  std::shared_ptr<std::atomic<std::int64_t>> counter_ = std::make_shared<std::atomic<std::int64_t>>(0);
  AudioSyncContext context_{mixer_, 1.0, counter_, kFps, std::nullopt};
  std::vector<model::Timeline> timelines_;
  std::vector<model::MediaAsset> assets_;
};

TEST_F(TimelineSound, ToneFromOneSecondArrivesInOrderAtTheMixerRate) {
  ASSERT_EQ(mixer_->channels(), 2);
  ASSERT_EQ(mixer_->sample_rate(), kRate);
  AudioSources sources;
  sync_audio(sources, context_, assets_, timelines_, 0, {});
  ASSERT_EQ(sources.size(), 1U);
  // The same frame again starts nothing.
  sync_audio(sources, context_, assets_, timelines_, 0, {});
  ASSERT_EQ(sources.size(), 1U);

  // The sink starts once the sound is there, and keeps the playhead at what it pulled (the pump
  // carries the playhead on by up to a frame between steps: well within lip-sync tolerance, also
  // when this thread is slowed, so the sound is never moved).
  while (mixer_->source_count() == 0) std::this_thread::sleep_for(1ms);
  const std::uint64_t moved = audio_pump_realignments();
  const std::vector<float> all = pull(2.0, 0.0);
  stop_all_audio(sources);
  EXPECT_EQ(audio_pump_realignments(), moved);
  EXPECT_TRUE(sources.empty());

  // Leading silence until the first chunk reached the mixer, then the resampler's start.
  std::size_t first = 0;
  while (first < all.size() / 2 && all[2 * first + 1] == 0.0F) ++first;
  ASSERT_LT(first + 48000, all.size() / 2) << "no sound arrived";
  const std::size_t from = first + 64;
  const std::size_t to = first + 48000;
  // The right channel is the file's time / 4. It starts at 1.0 s, inside a coded frame (FLAC
  // frames of 4608 samples here), and rises by 1 / (4 × 48000) per sample, without a gap or a step
  // back.
  const double started = 4.0 * static_cast<double>(all[2 * from + 1]) - 64.0 / kRate;
  EXPECT_NEAR(started, 1.0, 1e-3);
  for (std::size_t i = from + 1; i < to; ++i) {
    ASSERT_GE(all[2 * i + 1], all[2 * (i - 1) + 1] - 1e-4F) << "step back at sample " << i;
  }
  const double slope = static_cast<double>(all[2 * to + 1] - all[2 * from + 1]) / static_cast<double>(to - from);
  EXPECT_NEAR(slope * 4.0 * kRate, 1.0, 0.01);
  // The left channel is the 440 Hz tone: 880 sign changes a second.
  int crossings = 0;
  for (std::size_t i = from + 1; i < from + 48000; ++i) {
    crossings += (all[2 * i] >= 0.0F) != (all[2 * (i - 1)] >= 0.0F) ? 1 : 0;
  }
  EXPECT_NEAR(crossings, 880, 3);
}

// The sound heard stays with the picture while the device's clock drifts from the picture's: a
// sink that takes less sound than the picture's time (a device held back) or more. The pump moves
// its sound to the playhead once the gap passes the tolerance; without that the sound would fall
// ever further behind, or run ahead by the pump's whole lead.
TEST_F(TimelineSound, SoundFollowsThePlayheadWhenTheSinkClockDrifts) {
  struct Case {
    const char* name;
    double sink_rate;  // seconds of sound the sink takes per second of picture
  };
  for (const Case& c : {Case{"held back", 0.8}, Case{"running fast", 1.25}}) {
    SCOPED_TRACE(c.name);
    mixer_ = make_deviceless_mixer();
    context_.mixer = mixer_;
    counter_->store(0);
    AudioSources sources;
    sync_audio(sources, context_, assets_, timelines_, 0, {});
    ASSERT_EQ(sources.size(), 1U);

    // The picture advances in real time; about every 10 ms the sink pulls its share of the sound
    // due since its last pull, on a thread raised like a device's (so picture, sink and pump share
    // one clock whatever the machine's pace). The right channel tells the file time of each sample;
    // the clip plays file time 1.0 at frame 0.
    double worst_late = 0.0;
    bool in_step_again = false;
    testing::on_device_thread([&] {
      std::vector<float> block;
      double owed = 0.0;  // sound the sink is due, in frames of the mixer
      double then = 0.0;
      std::uint64_t moves_judged = audio_pump_realignments();
      const auto start = std::chrono::steady_clock::now();
      while (!in_step_again) {
        std::this_thread::sleep_for(10ms);
        const double picture = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (picture > 2.8) break;
        counter_->store(static_cast<std::int64_t>(picture * kFps));
        owed += c.sink_rate * (picture - then) * kRate;
        then = picture;
        const auto frames = static_cast<std::size_t>(owed);
        owed -= static_cast<double>(frames);
        block.assign(frames * 2, 0.0F);
        // A move counted before the pull has dropped what the pump queued before it.
        const std::uint64_t moves = audio_pump_realignments();
        mixer_->mix(block);
        // The sound heard last in the block, on the right channel: the block's end, or where the
        // sound stops to wait for the picture (its end then silence), read a little before that
        // stop, clear of the resampler's smoothing of it. (The clip plays file time 1.0 on: its
        // samples are at least 0.25.)
        constexpr std::size_t kClear = 64;  // frames
        std::size_t end = block.size() / 2;
        while (end > 0 && block[2 * end - 1] < 0.2F) --end;
        if (end == 0) continue;  // nothing heard yet
        const std::size_t at = end == block.size() / 2 ? end - 1 : end - 1 - std::min(end - 1, kClear);
        const double heard =
            4.0 * static_cast<double>(block[2 * at + 1]) - 1.0 + static_cast<double>(end - 1 - at) / kRate;
        const double gap = picture - heard;  // > 0: the sound is late
        worst_late = std::max(worst_late, std::abs(gap));
        // The first sound after a move is the sound it moved to, none of the lead queued before it
        // (judged where the block ends in sound: before that, the block may end in the silence
        // the move left after the dropped sound).
        if (moves > moves_judged && end == block.size() / 2) {
          EXPECT_LE(std::abs(gap), 0.03) << "the first sound heard after a move, at " << picture << " s";
          moves_judged = moves;
        }
        // By 1.5 s a drift of 20 % has moved the sound 0.3 s; it is back within 30 ms of the
        // picture once it has been moved.
        in_step_again = picture >= 1.5 && std::abs(gap) <= 0.03;
      }
    });
    EXPECT_TRUE(in_step_again) << "the sound never came back to the picture; the largest gap was " << worst_late;
    stop_all_audio(sources);
  }
}

// A device that hears each sample `latency` after the mixer handed it over (its buffer and the
// sound server's), pulled about every 10 ms as the picture advances: each pull takes the sound that
// the time elapsed since the start asks for, on a thread raised like the device's, so the device,
// the picture and the pump share one clock whatever the machine's pace. The picture's time follows
// a schedule of its own in that clock: steady, or standing through a stall and then catching up
// faster than real time, as the frame loop does with back-to-back frames. Returns, per pull, the
// picture's time minus the timeline time of the sound heard then (> 0: the sound is late), once
// sound is heard.
struct PictureSchedule {
  double stall_at = 0.0;    // picture time at which it stands still (0: never)
  double stall_for = 0.0;   // seconds it stands
  double catch_up = 1.0;    // picture seconds per second afterwards, until it is back on time
};

class DeviceWithLatency : public TimelineSound {
 protected:
  std::vector<std::pair<double, double>> play(double latency, const PictureSchedule& schedule, double seconds) {
    mixer_->set_latency_query([latency] { return std::optional<double>(latency); });
    AudioSources sources;
    sync_audio(sources, context_, assets_, timelines_, 0, {});
    EXPECT_EQ(sources.size(), 1U);
    while (mixer_->source_count() == 0) std::this_thread::sleep_for(1ms);

    std::vector<std::pair<double, double>> gaps;  // (time, gap)
    testing::on_device_thread([&] {
      std::vector<float> block;
      double picture = 0.0;
      double then = 0.0;
      std::size_t pulled = 0;  // frames
      const auto start = std::chrono::steady_clock::now();
      for (;;) {
        std::this_thread::sleep_for(10ms);
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (now > seconds) break;
        const double step = now - then;
        then = now;
        const bool stalled = schedule.stall_for > 0.0 && picture >= schedule.stall_at &&
                             now < schedule.stall_at + schedule.stall_for;
        if (!stalled) picture = std::min(now, picture + step * (picture < now - 0.01 ? schedule.catch_up : 1.0));
        counter_->store(static_cast<std::int64_t>(picture * kFps));
        const auto due = static_cast<std::size_t>(now * kRate);
        block.assign(2 * (due - pulled), 0.0F);
        pulled = due;
        if (block.empty()) continue;
        mixer_->mix(block);
        if (block.back() == 0.0F) continue;  // nothing heard yet
        // The block's last sample is heard `latency` after now; the right channel is file time / 4,
        // and the clip plays file time 1.0 at frame 0.
        const double heard = 4.0 * static_cast<double>(block.back()) - 1.0;
        gaps.emplace_back(now, picture + latency - heard);
      }
    });
    stop_all_audio(sources);
    return gaps;
  }
};

// Sound heard as much later as the device says stays with the picture: the pump counts the
// device's latency, from the start, without moving the sound on the way.
TEST_F(DeviceWithLatency, SoundHeardIsWithThePictureAfterTheDevicesLatency) {
  for (const double latency : {0.02, 0.08, 0.15}) {
    SCOPED_TRACE(latency);
    mixer_ = make_deviceless_mixer();
    context_.mixer = mixer_;
    counter_->store(0);
    const std::uint64_t moved = audio_pump_realignments();
    const auto gaps = play(latency, {}, 1.5);
    // The sound was placed before the device's first pull: it is heard from the start to the end.
    ASSERT_FALSE(gaps.empty());
    ASSERT_GT(gaps.back().first - gaps.front().first, 1.2);
    for (const auto& [at, gap] : gaps) {
      ASSERT_LE(std::abs(gap), kPumpAlignToleranceSeconds) << "at " << at << " s";
    }
    EXPECT_EQ(audio_pump_realignments(), moved);
  }
}

// A picture that stalls briefly (no longer than the sound is carried on through a stall) and
// catches up by itself closes the gap by itself: the sound is not moved. One that stalls longer
// leaves the sound behind once it caught up (the sound waited for it meanwhile), and the sound is
// moved back to it within a second.
TEST_F(DeviceWithLatency, AfterAPictureStallTheSoundIsMovedOnlyWhenTheGapStays) {
  struct Case {
    const char* name;
    PictureSchedule schedule;
    bool moved;
  };
  const Case cases[] = {
      {"short stall, slow catch-up", {0.5, 0.1, 1.2}, false},
      {"long stall", {0.5, kPumpLeadSeconds + 0.4, 2.5}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mixer_ = make_deviceless_mixer();
    context_.mixer = mixer_;
    counter_->store(0);
    // The picture is back on time once it made up the stall; a second later the sound is too.
    const double back_on_time = c.schedule.stall_at + c.schedule.stall_for +
                                c.schedule.stall_for / (c.schedule.catch_up - 1.0);
    const std::uint64_t moved = audio_pump_realignments();
    const double seconds = std::max(2.9, back_on_time + 1.4);
    const auto gaps = play(0.05, c.schedule, seconds);
    // Heard from before the stall to the clip's end (3 s: the file's).
    ASSERT_FALSE(gaps.empty());
    ASSERT_GT(gaps.back().first - gaps.front().first, std::min(seconds, 3.0) - 0.3);
    EXPECT_EQ(audio_pump_realignments() > moved, c.moved);
    for (const auto& [at, gap] : gaps) {
      if (at < c.schedule.stall_at || (at > c.schedule.stall_at && at < back_on_time + 1.0)) continue;
      ASSERT_LE(std::abs(gap), kPumpAlignToleranceSeconds) << "at " << at << " s";
    }
  }
}

// A picture that stands still holds the sound back: the device hears the sound up to a little
// ahead of the standing playhead (the stall carried on, the margin, and the device's first read,
// which fills its buffer), then silence (the rest of the pump's lead stays queued). Before, the
// whole lead was heard ahead of a stalled picture.
TEST_F(TimelineSound, AStandingPlayheadHoldsTheSoundBack) {
  // At the file's own rate, so that the sound's cut to silence is not smoothed by a resampler.
  mixer_ = std::make_shared<AudioMixer>(2, 44100);
  context_.mixer = mixer_;
  AudioSources sources;
  sync_audio(sources, context_, assets_, timelines_, 0, {});
  ASSERT_EQ(sources.size(), 1U);
  while (mixer_->source_count() == 0) std::this_thread::sleep_for(1ms);
  // Pulled as a device would for 1.5 s, the playhead kept at frame 0.
  std::vector<float> all;
  std::vector<float> block(2 * kRate / 100);
  for (int i = 0; i < 150; ++i) {
    std::this_thread::sleep_for(10ms);
    mixer_->mix(block);
    all.insert(all.end(), block.begin(), block.end());
  }
  stop_all_audio(sources);
  // The right channel is the file's time / 4 and rises; the clip plays the file from 1.0 s.
  float latest = 0.0F;
  for (std::size_t i = 1; i < all.size(); i += 2) latest = std::max(latest, all[i]);
  ASSERT_GT(latest, 0.25F) << "no sound arrived";
  const double ahead = 4.0 * static_cast<double>(latest) - 1.0;
  EXPECT_GE(ahead, kStallCarrySeconds - 0.01);
  const double read = static_cast<double>(block.size() / 2) / mixer_->sample_rate();
  EXPECT_LE(ahead, kStallCarrySeconds + kHeardAheadMargin + read + 0.001);
}

// The pump's lead is what the device plays while the pump's thread is held up (a busy machine),
// and the sound goes on without a gap while the picture and the device go on: the pump's thread
// held for 0.3 s of sound in its look at the output's latency while it plays (a pump that kept
// less sound queued would leave the device silent), and held as its source joins the mixer, for
// nearly the start of the lead it decoded by then (a source that joined with the first chunk, cut
// to the sound due and often a sliver of a frame, had the device fall silent at once).
TEST_F(TimelineSound, ThePumpsLeadCarriesTheSoundWhileItsThreadIsHeldUp) {
  struct Case {
    const char* name;
    bool as_it_joins;  // held in the mixer's notice of its source, else in its look at the latency
    double hold_seconds;
  };
  const Case cases[] = {
      {"while it plays", false, 0.3},
      {"as its source joins the mixer", true, kPumpStartLeadSeconds - 0.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mixer_ = make_deviceless_mixer();
    context_.mixer = mixer_;
    counter_->store(0);
    struct Hold {
      std::mutex mutex;
      std::condition_variable released;
      bool holding = false;
      std::atomic<bool> held{false};  // the pump's thread came to the hold
      void wait() {
        std::unique_lock lock(mutex);
        if (holding) held.store(true);
        released.wait(lock, [&] { return !holding; });
      }
    };
    auto hold = std::make_shared<Hold>();
    hold->holding = c.as_it_joins;
    if (c.as_it_joins) {
      mixer_->set_added_notice([hold] { hold->wait(); });
    } else {
      mixer_->set_latency_query([hold]() -> std::optional<double> {
        hold->wait();
        return 0.0;
      });
    }
    const auto release = [&] {
      {
        std::lock_guard lock(hold->mutex);
        hold->holding = false;
      }
      hold->released.notify_all();
    };
    AudioSources sources;
    sync_audio(sources, context_, assets_, timelines_, 0, {});
    ASSERT_EQ(sources.size(), 1U);
    while (mixer_->source_count() == 0) std::this_thread::sleep_for(1ms);
    while (c.as_it_joins && !hold->held.load()) std::this_thread::sleep_for(1ms);

    // The picture moves with the sound the device takes (10 ms blocks, never faster than real time).
    std::vector<float> all;
    std::vector<float> block(2 * kRate / 100);
    std::optional<std::size_t> held_from;  // the frame pulled when the pump's thread was first held
    std::optional<std::size_t> held_to;
    const auto pulled = [&] { return all.size() / 2; };
    const auto hold_frames = static_cast<std::size_t>(c.hold_seconds * kRate);
    for (int i = 0; i < 6000 && (!held_to || pulled() < *held_to + kRate * 3 / 10); ++i) {
      if (pulled() >= kRate * 6 / 10 && !held_from) {
        std::lock_guard lock(hold->mutex);
        hold->holding = true;
      }
      if (!held_from && hold->held.load()) held_from = pulled();
      if (held_from && !held_to && pulled() >= *held_from + hold_frames) {
        held_to = pulled();
        release();
      }
      counter_->store(static_cast<std::int64_t>(static_cast<double>(pulled()) / kRate * kFps));
      std::this_thread::sleep_for(10ms);
      mixer_->mix(block);
      all.insert(all.end(), block.begin(), block.end());
    }
    release();
    stop_all_audio(sources);
    mixer_->set_latency_query(nullptr);
    mixer_->set_added_notice({});
    ASSERT_TRUE(held_to) << "the pump's thread never came to the hold";

    // From the first sound on, no silence longer than 5 ms; the right channel is file time / 4.
    std::size_t first = 0;
    while (first < pulled() && all[2 * first + 1] == 0.0F) ++first;
    if (c.as_it_joins) {
      ASSERT_LT(first, *held_to) << "no sound while the pump's thread was held";
    } else {
      ASSERT_LT(first, *held_from) << "no sound before the hold";
    }
    std::size_t run = 0;
    std::size_t longest = 0;
    std::size_t longest_at = 0;
    for (std::size_t i = first; i < pulled(); ++i) {
      run = all[2 * i + 1] == 0.0F ? run + 1 : 0;
      if (run > longest) longest_at = i;
      longest = std::max(longest, run);
    }
    const double ending = (static_cast<double>(longest_at) - static_cast<double>(*held_from)) / kRate;
    EXPECT_LE(longest, kRate / 200) << "the device fell silent for " << 1000.0 * static_cast<double>(longest) / kRate
                                    << " ms, ending " << 1000.0 * ending << " ms into the hold of the pump's thread";
  }
}

// The threads this process runs now.
std::set<pid_t> process_threads() {
  std::set<pid_t> threads;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    threads.insert(static_cast<pid_t>(std::stoi(entry.path().filename().string())));
  }
  return threads;
}

bool is_realtime(pid_t thread) { return (sched_getscheduler(thread) & ~SCHED_RESET_ON_FORK) == SCHED_RR; }

int nice_of(pid_t thread) { return getpriority(PRIO_PROCESS, static_cast<id_t>(thread)); }

// A pump's thread runs with a larger share of the CPU, as far as the system grants it to a thread
// that asks, and never realtime (it reads and decodes files: work that may take long without
// blocking); the threads it starts get the normal scheduling back.
TEST_F(TimelineSound, APumpsThreadIsRaisedAsFarAsTheSystemPermitsButNeverRealtime) {
  SoundThreadPriority granted = SoundThreadPriority::unchanged;
  int nice_before = 0;
  bool started_normal = false;
  std::thread([&] {
    nice_before = nice_of(gettid());
    granted = raise_sound_thread_share();
    // The kernel resets a started thread to nice 0 when its starter was raised, even where the
    // process as a whole runs at a higher nice value (a suite started under `nice`).
    std::thread([&] { started_normal = !is_realtime(gettid()) && nice_of(gettid()) >= std::min(nice_before, 0); }).join();
  }).join();
  EXPECT_TRUE(started_normal);

  const std::set<pid_t> before = process_threads();
  AudioSources sources;
  sync_audio(sources, context_, assets_, timelines_, 0, {});
  ASSERT_EQ(sources.size(), 1U);
  while (mixer_->source_count() == 0) std::this_thread::sleep_for(1ms);
  // The pump waits with its lead decoded, the playhead standing.
  bool raised = false;
  bool realtime = false;
  for (const pid_t thread : process_threads()) {
    if (before.contains(thread)) continue;
    raised = raised || nice_of(thread) < nice_before;
    realtime = realtime || is_realtime(thread);
  }
  stop_all_audio(sources);
  EXPECT_FALSE(realtime) << "a new thread runs realtime";
  if (granted != SoundThreadPriority::unchanged) {
    EXPECT_TRUE(raised) << "no new thread runs at the priority granted";
  }
}

TEST_F(TimelineSound, MutedTrackIsSilent) {
  AudioSources sources;
  sync_audio(sources, context_, assets_, timelines_, 0, {{"a1", {true, false}}});
  EXPECT_TRUE(sources.empty());
  const std::vector<float> all = pull(0.3, 1.0);
  for (float v : all) ASSERT_EQ(v, 0.0F);
  EXPECT_EQ(mixer_->source_count(), 0U);

  // Unmuting at a later frame starts the clip's pump from there; muting again stops it.
  sync_audio(sources, context_, assets_, timelines_, 10, {{"a1", {false, false}}});
  EXPECT_EQ(sources.size(), 1U);
  sync_audio(sources, context_, assets_, timelines_, 11, {{"a1", {true, false}}});
  EXPECT_TRUE(sources.empty());
}

TEST_F(TimelineSound, PumpsEndPromptlyOnceStoppedEvenWhenNothingPulls) {
  const int baseline = testing::thread_count();
  AudioSources sources;
  for (int cycle = 0; cycle < 50; ++cycle) {
    // Playing: the playhead runs far ahead, so each pump fills its channel and waits to send.
    counter_->store(1000);
    sync_audio(sources, context_, assets_, timelines_, cycle % 5, {});
    ASSERT_EQ(sources.size(), 1U);
    std::this_thread::sleep_for(5ms);
    stop_all_audio(sources);
  }
  EXPECT_LE(testing::wait_for_threads_at_most(baseline, 5000ms), baseline);
}

TEST(AudioPump, FilesItCannotPlayEndThePumpWithoutASource) {
  const int baseline = testing::thread_count();
  auto mixer = make_deviceless_mixer();
  auto counter = std::make_shared<std::atomic<std::int64_t>>(0);
  std::vector<StopFlag> flags;
  for (const char* name : {"surround51.wav", "subtitles.srt", "missing.wav"}) {
    auto started = start_audio_pump(PumpParams{mixer, fixture(name), 0.0, 1.0, counter, 0, 30.0, 1.0});
    ASSERT_TRUE(started) << started.error();
    flags.push_back(*started);
  }
  // Each ends by itself (its stop flag stays clear) and none reached the mixer.
  EXPECT_LE(testing::wait_for_threads_at_most(baseline, 5000ms), baseline);
  EXPECT_EQ(mixer->source_count(), 0U);
}

// The engine's audio interface over the same mixer: the engine's table follows the sounding clips
// (a pump moved between the tables keeps sounding), and dropping an entry stops its source.
TEST_F(TimelineSound, EngineAudioKeepsTheEnginesTableInStep) {
  const auto playback = make_engine_audio(mixer_);
  const model::AudioTrackUiStates states;
  engine::AudioSources sources;
  auto sync_at = [&](std::int64_t frame) {
    playback->sync(sources, engine::AudioSyncRequest{assets_, timelines_, states, frame, 1.0, kFps, counter_, std::nullopt});
  };
  sync_at(0);
  ASSERT_EQ(sources.size(), 1U);
  ASSERT_TRUE(sources.contains("tone"));
  (void)pull(0.3, 1.0);
  sync_at(5);  // still sounding: the same pump, nothing restarted
  EXPECT_EQ(sources.size(), 1U);
  EXPECT_EQ(mixer_->source_count(), 1U);
  sync_at(200);  // past the clip's end
  EXPECT_TRUE(sources.empty());
  (void)pull(0.05, 1.0);
  EXPECT_EQ(mixer_->source_count(), 0U);

  // An analysis of the file's tone through the same interface.
  auto analysis = playback->analyse(engine::TrackAudioSource{"a1", "ramp", fixture("ramp440.flac"), 1.0});
  ASSERT_TRUE(analysis.has_value());
  ASSERT_TRUE(analysis->ok()) << analysis->error();
  EXPECT_GT((*analysis)->level, 0.0F);
}

}  // namespace
}  // namespace velto::audio
