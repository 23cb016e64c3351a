// Audio benchmark, run through bench/audio/run.sh:
//  1. analysis of one window (level, Hann window, FFT, bands, waveform, transient) per second, for
//     1024, 4096 and 65536 samples, against a plain FFTW complex transform of the same length
//     (the transform the analysis describes) and a plain real-input one (the one it runs);
//  2. CPU time of the playback path (4 stereo 48 kHz tracks decoded, converted, resampled to a
//     44.1 kHz output and mixed) while a simulated device pulls 20 s in real time, as a share of
//     one core.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fftw3.h>

#include "model/clip.h"
#include "rework/audio_analysis/fft_plans.h"
#include "rework/audio_analysis/window_measures.h"
#include "rework/audio_output/audio_mixer.h"
#include "rework/audio_output/sync_audio.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace audio = velto::audio;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Calls per second of `body` over about `budget` seconds.
template <class Body>
double rate(Body&& body, double budget = 0.15) {
  std::size_t calls = 0;
  const auto start = Clock::now();
  double elapsed = 0.0;
  while (elapsed < budget) {
    for (int i = 0; i < 16; ++i) body();
    calls += 16;
    elapsed = seconds_since(start);
  }
  return static_cast<double>(calls) / elapsed;
}

volatile float sink = 0.0F;

void analysis(std::size_t n) {
  std::vector<float> window(n);
  for (std::size_t j = 0; j < n; ++j) {
    window[j] = 0.3F * std::sin(0.05F * static_cast<float>(j)) + 0.1F * std::sin(0.7F * static_cast<float>(j));
  }
  std::array<float, audio::kSpectrumBands> previous{};
  audio::FftBuffers buffers;
  (void)audio::measure_window(window, previous, buffers);  // the plan is made once, before timing

  fftwf_complex* c = fftwf_alloc_complex(n);
  fftwf_plan c2c = fftwf_plan_dft_1d(static_cast<int>(n), c, c, FFTW_FORWARD, FFTW_ESTIMATE);
  for (std::size_t j = 0; j < n; ++j) {
    c[j][0] = window[j];
    c[j][1] = 0.0F;
  }
  float* r = fftwf_alloc_real(n);
  fftwf_complex* bins = fftwf_alloc_complex(n / 2 + 1);
  fftwf_plan r2c = fftwf_plan_dft_r2c_1d(static_cast<int>(n), r, bins, FFTW_ESTIMATE);
  std::copy(window.begin(), window.end(), r);

  // The machine is shared: the three sides take turns over several rounds, each keeps its best.
  double ours = 0.0, plain_c2c = 0.0, plain_r2c = 0.0;
  for (int round = 0; round < 7; ++round) {
    ours = std::max(ours, rate([&] {
                      const audio::AudioAnalysis a = audio::measure_window(window, previous, buffers);
                      sink = sink + a.level;
                    }));
    plain_c2c = std::max(plain_c2c, rate([&] {
                           fftwf_execute(c2c);
                           sink = sink + c[1][0];
                         }));
    plain_r2c = std::max(plain_r2c, rate([&] {
                           fftwf_execute(r2c);
                           sink = sink + bins[1][0];
                         }));
  }
  fftwf_destroy_plan(c2c);
  fftwf_destroy_plan(r2c);
  fftwf_free(c);
  fftwf_free(r);
  fftwf_free(bins);

  std::printf("  %6zu samples   analysis %10.0f/s   plain FFTW complex %10.0f/s (x%.2f)   real %10.0f/s (x%.2f)\n",
              n, ours, plain_c2c, plain_c2c / ours, plain_r2c, plain_r2c / ours);
}

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return secs(usage.ru_utime) + secs(usage.ru_stime);
}

void playback(const std::string& data) {
  constexpr double kFps = 30.0;
  constexpr double kSeconds = 20.0;
  constexpr std::uint32_t kOutputRate = 44100;
  velto::model::Timeline timeline;
  timeline.fps = kFps;
  std::vector<velto::model::MediaAsset> assets;
  for (int i = 1; i <= 4; ++i) {
    velto::model::AudioClip clip;
    clip.base.id = "clip" + std::to_string(i);
    clip.base.asset_id = "asset" + std::to_string(i);
    clip.base.out_point = 21 * kFps;
    timeline.audio_track.push_back({"track" + std::to_string(i), "", {velto::model::Clip{velto::model::ClipKind::Audio, clip}}});
    velto::model::MediaAsset asset;
    asset.id = clip.base.asset_id;
    asset.path = data + "/track" + std::to_string(i) + ".m4a";
    assets.push_back(asset);
  }
  const std::vector<velto::model::Timeline> timelines = {timeline};

  auto mixer = std::make_shared<audio::AudioMixer>(2, kOutputRate);
  auto counter = std::make_shared<std::atomic<std::int64_t>>(0);
  audio::AudioSources sources;
  const double cpu_before = cpu_seconds();
  const auto start = Clock::now();
  audio::sync_audio(sources, {mixer, 1.0, counter, kFps, std::nullopt}, assets, timelines, 0, {});
  // A device pulling 10 ms blocks on time, and a playhead moving with the clock.
  std::vector<float> block(2 * kOutputRate / 100);
  double peak = 0.0;
  for (int i = 0; i < static_cast<int>(kSeconds * 100); ++i) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * i));
    counter->store(static_cast<std::int64_t>(seconds_since(start) * kFps));
    mixer->mix(block);
    for (float v : block) peak = std::max(peak, static_cast<double>(std::fabs(v)));
  }
  const double wall = seconds_since(start);
  const double cpu = cpu_seconds() - cpu_before;
  audio::stop_all_audio(sources);
  std::printf("  4 stereo 48 kHz tracks to a 44.1 kHz output for %.1f s: %.3f s of CPU, %.2f%% of one core"
              " (peak level %.2f)\n", wall, cpu, 100.0 * cpu / wall, peak);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: audio_bench DATA_DIR (run bench/audio/run.sh)\n");
    return 2;
  }
  std::printf("audio analysis of one window, against a plain FFTW transform of the same length:\n");
  for (std::size_t n : {1024U, 4096U, 65536U}) analysis(n);
  std::printf("playback path, decode + convert + resample + mix, with a device pulling in real time:\n");
  playback(argv[1]);
  return 0;
}
