// The output device when its sound server goes away and comes back, as a desktop's does when it
// is restarted or the output device changes: the program's stream fails, and once the server takes
// connections again the sound of a playback started then is heard on it; the sound already
// playing too when the server stayed away a while. And a sound server that starts after the
// program: its sound is heard once the server is there.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "monitor_capture.h"
#include "private_sound_server.h"
#include "rework/audio_output/audio_source.h"
#include "rework/audio_output/output_device.h"

namespace velto::audio {
namespace {

using namespace std::chrono_literals;
using testing::MonitorCapture;
using testing::PrivateSoundServer;
using Clock = std::chrono::steady_clock;

// A 440 Hz tone at a quarter of full scale that never ends.
class EndlessTone final : public AudioSource {
 public:
  explicit EndlessTone(std::uint32_t rate) : rate_(rate) {}
  std::uint16_t channels() const override { return 2; }
  std::uint32_t sample_rate() const override { return rate_; }
  std::size_t read(std::span<float> out) override {
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
      const auto value = static_cast<float>(0.25 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(frame_++) / rate_));
      out[i] = value;
      out[i + 1] = value;
    }
    return out.size();
  }
  bool ended() const override { return false; }

 private:
  std::uint32_t rate_;
  std::uint64_t frame_ = 0;
};

// The loudest sample the server's monitor delivers from its opening on.
struct HeardPeak {
  std::atomic<float> peak{0.0F};
  Result<std::unique_ptr<MonitorCapture>> capture = MonitorCapture::open([this](Clock::time_point, std::span<const float> s) {
    float loudest = 0.0F;
    for (const float v : s) loudest = std::max(loudest, std::abs(v));
    float seen = peak.load();
    while (loudest > seen && !peak.compare_exchange_weak(seen, loudest)) {
    }
  });
};

// Polls until the monitor has delivered sound; false when it has not by `deadline`.
bool wait_for_sound(const HeardPeak& heard, Clock::duration deadline) {
  const auto give_up = Clock::now() + deadline;
  while (heard.peak.load() < 0.1F) {
    if (Clock::now() >= give_up) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// This process's default stream, opened on `server`, with a tone added that is heard there; why
// not otherwise.
Result<std::shared_ptr<AudioOutputStream>> default_stream_heard_on(PrivateSoundServer& server) {
  auto output = AudioOutputStream::open_default();
  if (!output) return fail(output.error() + "\nthe server's log:\n" + server.log());
  const std::shared_ptr<AudioMixer> mixer = (*output)->mixer();
  mixer->add(std::make_unique<EndlessTone>(mixer->sample_rate()));
  HeardPeak heard;
  if (!heard.capture) return fail(heard.capture.error());
  if (!wait_for_sound(heard, 30s)) return fail("the tone was not heard before the server went away");
  return output;
}

TEST(OutputDevice, AStreamWhoseServerWentAwayIsOpenedAgainOnceTheServerIsBack) {
  // Declared first, gone last: the server outlives the stream on it.
  auto server = PrivateSoundServer::start();
  ASSERT_TRUE(server) << "the private sound server cannot start: " << server.error();
  (*server)->use_in_this_process();

  auto output = default_stream_heard_on(**server);
  ASSERT_TRUE(output) << output.error();
  const std::shared_ptr<AudioMixer> mixer = (*output)->mixer();

  ::testing::internal::CaptureStderr();
  const Result<void> restarted = (*server)->restart();
  bool heard_again = false;
  std::string capture_error;
  if (restarted) {
    HeardPeak heard;
    if (heard.capture) {
      // The sink of a fresh server takes its first stream only after a first block of silence.
      if (testing::wait_for_running_sink(**heard.capture, nullptr, 30s)) {
        // A playback started now adds its sound, as the next play does.
        mixer->add(std::make_unique<EndlessTone>(mixer->sample_rate()));
        heard_again = wait_for_sound(heard, 30s);
      } else {
        capture_error = "the restarted server's null sink did not run within 30 s";
      }
    } else {
      capture_error = heard.capture.error();
    }
  }
  const std::string lines = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(restarted) << restarted.error();
  ASSERT_TRUE(capture_error.empty()) << capture_error << "\nthe server's log:\n" << (*server)->log();
  EXPECT_NE(lines.find("audio output: the output stream failed\n"), std::string::npos) << lines;
  EXPECT_TRUE(heard_again) << "nothing was heard on the restarted server within 30 s; standard error:\n"
                           << lines << "\nthe server's log:\n"
                           << (*server)->log();
  EXPECT_NE(lines.find("audio output: the output stream is open again\n"), std::string::npos) << lines;
  output->reset();
}

// Starts the stopped server again and waits until its sink runs and the tone, which this process
// added before, is heard on it, without a new sound added (so without the stream's attempt at
// once when sound is wanted). Why not, or "" when heard.
std::string hear_tone_once_the_server_is_back(PrivateSoundServer& server) {
  if (const Result<void> started = server.start_again(); !started) return started.error();
  HeardPeak heard;
  if (!heard.capture) return heard.capture.error();
  if (!testing::wait_for_running_sink(**heard.capture, nullptr, 30s)) {
    return "the started server's null sink did not run within 30 s\nthe server's log:\n" + server.log();
  }
  if (!wait_for_sound(heard, 30s)) return "nothing was heard on the started server within 30 s";
  return "";
}

TEST(OutputDevice, AServerThatStartsAfterTheProgramIsUsedOnceItIsThere) {
  auto server = PrivateSoundServer::start();
  ASSERT_TRUE(server) << "the private sound server cannot start: " << server.error();
  (*server)->use_in_this_process();
  (*server)->stop();

  ::testing::internal::CaptureStderr();
  AudioOutput output = open_audio_output(true);
  // A playback before the server is there: its sound is heard once the server is.
  output.mixer->add(std::make_unique<EndlessTone>(output.mixer->sample_rate()));
  std::this_thread::sleep_for(1500ms);
  const std::string why_not = hear_tone_once_the_server_is_back(**server);
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(lines.find("no audio output device available ("), std::string::npos) << lines;
  EXPECT_TRUE(why_not.empty()) << why_not << "\nstandard error:\n" << lines;
  EXPECT_NE(lines.find("audio output: the output stream is open\n"), std::string::npos) << lines;
  output = {};
}

TEST(OutputDevice, AServerAwayLongerThanAnAttemptIsUsedOnceItIsBack) {
  auto server = PrivateSoundServer::start();
  ASSERT_TRUE(server) << "the private sound server cannot start: " << server.error();
  (*server)->use_in_this_process();
  auto output = default_stream_heard_on(**server);
  ASSERT_TRUE(output) << output.error();
  const std::shared_ptr<AudioMixer> mixer = (*output)->mixer();

  ::testing::internal::CaptureStderr();
  // Away for a few of the stream's attempts, which fail.
  (*server)->stop();
  std::this_thread::sleep_for(2500ms);
  const std::string why_not = hear_tone_once_the_server_is_back(**server);
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(lines.find("audio output: the output stream failed\n"), std::string::npos) << lines;
  EXPECT_TRUE(why_not.empty()) << why_not << "\nstandard error:\n" << lines;
  output->reset();
}

}  // namespace
}  // namespace velto::audio
