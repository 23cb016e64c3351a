// The measures of one window (level, spectrum bands, waveform, transient) and the keyed analysis of
// a file at a moment.

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "rework/audio_analysis/analyse_audio_window.h"
#include "rework/audio_analysis/fft_plans.h"
#include "rework/audio_analysis/window_measures.h"

namespace velto::audio {
namespace {

using testing::fixture;

std::vector<float> sine(std::size_t n, double cycles, double amplitude) {
  std::vector<float> x(n);
  for (std::size_t j = 0; j < n; ++j) {
    x[j] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * cycles * static_cast<double>(j) /
                                                   static_cast<double>(n)));
  }
  return x;
}

TEST(WindowMeasures, SineOfBin64OverOneThousandSamples) {
  const std::vector<float> x = sine(1024, 64, 0.1);
  std::array<float, kSpectrumBands> previous{};
  FftBuffers buffers;
  const AudioAnalysis first = measure_window(x, previous, buffers);
  EXPECT_NEAR(first.level, 0.0707107F, 1e-6F);
  EXPECT_NEAR(first.spectrum[8], 0.1875F, 1e-3F);
  EXPECT_NEAR(first.spectrum[7], 0.0626F, 1e-3F);
  for (std::size_t b = 0; b < kSpectrumBands; ++b) {
    if (b != 7 && b != 8) {
      EXPECT_LT(first.spectrum[b], 1e-3F) << "band " << b;
    }
  }
  EXPECT_EQ(first.transient, 1.0F);  // 20 × (0.1875 + 0.0626) is past full scale
  EXPECT_EQ(previous, first.spectrum);

  const AudioAnalysis again = measure_window(x, previous, buffers);
  EXPECT_EQ(again.spectrum, first.spectrum);
  EXPECT_EQ(again.transient, 0.0F);
}

TEST(WindowMeasures, EdgeWindows) {
  struct Case {
    const char* name;
    std::vector<float> window;
    float level;
    float waveform_first;
    bool silent_spectrum;
  };
  const std::vector<Case> cases = {
      {"one sample", {0.3F}, 0.3F, 0.65F, true},
      {"silence", std::vector<float>(512, 0.0F), 0.0F, 0.5F, true},
      {"full scale", std::vector<float>(512, 1.0F), 1.0F, 1.0F, false},
      // Beyond ±1: the waveform clamps, the level is capped at 1.
      {"over full scale", std::vector<float>(64, -3.0F), 1.0F, 0.0F, false},
  };
  for (const Case& c : cases) {
    std::array<float, kSpectrumBands> previous{};
    FftBuffers buffers;
    const AudioAnalysis a = measure_window(c.window, previous, buffers);
    EXPECT_FLOAT_EQ(a.level, c.level) << c.name;
    for (float point : a.waveform) ASSERT_FLOAT_EQ(point, c.waveform_first) << c.name;
    if (c.silent_spectrum) {
      for (float band : a.spectrum) ASSERT_EQ(band, 0.0F) << c.name;
      EXPECT_EQ(a.transient, 0.0F) << c.name;
    }
  }
}

TEST(WindowMeasures, EmptyWindowKeepsThePreviousSpectrum) {
  std::array<float, kSpectrumBands> previous{};
  previous.fill(0.25F);
  FftBuffers buffers;
  const AudioAnalysis a = measure_window({}, previous, buffers);
  EXPECT_EQ(a.level, 0.0F);
  EXPECT_EQ(a.transient, 0.0F);
  for (float band : a.spectrum) EXPECT_EQ(band, 0.0F);
  for (float point : a.waveform) EXPECT_EQ(point, 0.5F);
  EXPECT_EQ(previous[0], 0.25F);
}

TEST(WindowMeasures, TransientIsTheRiseAgainstThePreviousSpectrum) {
  std::array<float, kSpectrumBands> previous{};
  FftBuffers buffers;
  // The first analysis compares with zeros: min(1, 20 × Σ spectrum).
  const AudioAnalysis quiet = measure_window(sine(1024, 64, 0.0005), previous, buffers);
  float sum = 0.0F;
  for (float band : quiet.spectrum) sum += band;
  EXPECT_NEAR(quiet.transient, std::min(1.0F, 20.0F * sum), 1e-6F);
  EXPECT_GT(quiet.transient, 0.0F);
  EXPECT_LT(quiet.transient, 1.0F);
  // A fall gives no transient.
  const AudioAnalysis silent = measure_window(std::vector<float>(1024, 0.0F), previous, buffers);
  EXPECT_EQ(silent.transient, 0.0F);
}

TEST(SpectrumBands, EveryBandCoversAtLeastOneMagnitude) {
  // 50 magnitudes: band 0 and band 1 both read magnitude 0; band 63 reads magnitude 49.
  std::vector<float> m(50, 0.0F);
  m[0] = 0.01F;
  m[49] = 0.02F;
  const auto bands = spectrum_bands(m);
  EXPECT_FLOAT_EQ(bands[0], 0.4F);
  EXPECT_FLOAT_EQ(bands[1], 0.4F);
  EXPECT_FLOAT_EQ(bands[63], 0.8F);
  // 512 magnitudes: band b averages magnitudes 8b … 8b + 7, scaled by 40 and clamped.
  std::vector<float> wide(512, 0.0F);
  wide[8 * 5 + 3] = 0.08F;
  wide[8 * 9] = 1.0F;
  const auto w = spectrum_bands(wide);
  EXPECT_FLOAT_EQ(w[5], 0.4F);
  EXPECT_EQ(w[9], 1.0F);
  EXPECT_EQ(w[4], 0.0F);
  EXPECT_EQ(w[6], 0.0F);
  for (float band : spectrum_bands({})) EXPECT_EQ(band, 0.0F);
}

TEST(WaveformPoints, PicksSamplesEvenlyWithoutAveraging) {
  std::vector<float> ramp(512);
  for (std::size_t j = 0; j < ramp.size(); ++j) ramp[j] = static_cast<float>(j) / 512.0F;
  const auto points = waveform_points(ramp);
  for (std::size_t i = 0; i < kWaveformPoints; ++i) {
    ASSERT_FLOAT_EQ(points[i], (ramp[i * 2] + 1.0F) * 0.5F) << i;
  }
  // Three samples spread over 256 points: 0 for i < 86, 1 for i < 171, 2 after.
  const auto three = waveform_points(std::vector<float>{-1.0F, 0.0F, 1.0F});
  EXPECT_EQ(three[85], 0.0F);
  EXPECT_EQ(three[86], 0.5F);
  EXPECT_EQ(three[171], 1.0F);
}

TEST(FftPlans, OnePlanPerLengthSharedAcrossCalls) {
  const auto a = FftPlan::for_length(1152);
  const auto b = FftPlan::for_length(1152);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->length(), 1152U);
  EXPECT_NE(FftPlan::for_length(1024).get(), a.get());
  // The Hann window of the length, with D = N - 1.
  EXPECT_EQ(a->hann()[0], 0.0F);
  EXPECT_NEAR(a->hann()[1151], 0.0F, 1e-6F);
  EXPECT_EQ(FftPlan::for_length(1)->hann()[0], 0.0F);
}

TEST(AnalyseAudioWindow, SharesStatePerTrackAndAsset) {
  AudioAnalysisMap map;
  const std::string path = fixture("ramp440.flac");
  auto first = analyse_audio_window(map, "track-1", "asset-1", path, 0.5);
  ASSERT_TRUE(first) << first.error();
  EXPECT_GT(first->level, 0.2F);  // 0.5 sin on one channel, t / 4 on the other, mixed to mono
  EXPECT_GT(first->transient, 0.0F);
  // The same moment again for the same key: same spectrum, no rise.
  auto repeat = analyse_audio_window(map, "track-1", "asset-1", path, 0.5);
  ASSERT_TRUE(repeat) << repeat.error();
  EXPECT_EQ(repeat->spectrum, first->spectrum);
  EXPECT_EQ(repeat->transient, 0.0F);
  // Another track of the same asset has its own state, so it starts from zeros again.
  auto other = analyse_audio_window(map, "track-2", "asset-1", path, 0.5);
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(other->transient, first->transient);
  EXPECT_EQ(map.size(), 2U);
  // Moving forward decodes on.
  auto later = analyse_audio_window(map, "track-1", "asset-1", path, 0.6);
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ(map.size(), 2U);
}

TEST(AnalyseAudioWindow, FailuresStoreNothing) {
  AudioAnalysisMap map;
  struct Case {
    std::string path;
    double seconds;
    std::string error;
    std::size_t states_after;
  };
  const std::vector<Case> cases = {
      {fixture("subtitles.srt"), 0.0, "no audio stream in file", 0},
      {fixture("missing.wav"), 0.0, "No such file or directory", 0},
      // The file opened: its state stays, the frame error is returned.
      {fixture("mono.wav"), 5.0, "reached end of stream before 5.000s", 1},
  };
  for (const Case& c : cases) {
    auto result = analyse_audio_window(map, "t", c.path, c.path, c.seconds);
    ASSERT_FALSE(result) << c.path;
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(map.size(), c.states_after) << c.path;
  }
}

}  // namespace
}  // namespace velto::audio
