#include "rework/audio_analysis/window_measures.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "rework/audio_analysis/fft_plans.h"

namespace velto::audio {

AudioAnalysis AudioAnalysis::empty() {
  AudioAnalysis result;
  result.waveform.fill(0.5F);
  return result;
}

std::array<float, kSpectrumBands> spectrum_bands(std::span<const float> magnitudes) {
  std::array<float, kSpectrumBands> bands{};
  const std::size_t d = magnitudes.size();
  if (d == 0) return bands;
  for (std::size_t b = 0; b < kSpectrumBands; ++b) {
    const std::size_t start = d * b / kSpectrumBands;
    const std::size_t end = std::min(d, std::max(d * (b + 1) / kSpectrumBands, start + 1));
    float sum = 0.0F;
    for (std::size_t j = start; j < end; ++j) sum += magnitudes[j];
    bands[b] = std::clamp(sum / static_cast<float>(end - start) * 40.0F, 0.0F, 1.0F);
  }
  return bands;
}

std::array<float, kWaveformPoints> waveform_points(std::span<const float> window) {
  std::array<float, kWaveformPoints> points;
  const std::size_t n = window.size();
  if (n == 0) {
    points.fill(0.5F);
    return points;
  }
  for (std::size_t i = 0; i < kWaveformPoints; ++i) {
    const std::size_t index = std::min(n - 1, i * n / kWaveformPoints);
    points[i] = (std::clamp(window[index], -1.0F, 1.0F) + 1.0F) * 0.5F;
  }
  return points;
}

AudioAnalysis measure_window(std::span<const float> window, std::array<float, kSpectrumBands>& previous,
                             FftBuffers& buffers) {
  const std::size_t n = window.size();
  if (n == 0) return AudioAnalysis::empty();

  AudioAnalysis result;
  float energy = 0.0F;
  for (float x : window) energy += x * x;
  result.level = std::min(1.0F, std::sqrt(energy / static_cast<float>(n)));
  result.waveform = waveform_points(window);

  const std::size_t half = n / 2;
  if (half > 0) {
    const std::shared_ptr<const FftPlan> plan = FftPlan::for_length(n);
    buffers.reserve(n);
    float* in = buffers.real();
    const std::span<const float> hann = plan->hann();
    for (std::size_t j = 0; j < n; ++j) in[j] = window[j] * hann[j];
    std::complex<float>* bins = buffers.bins();
    plan->forward(in, bins);
    // |c| / N, in doubles so that no square overflows, into the input buffer (no longer needed).
    const std::span<float> magnitudes(in, half);
    const double scale = 1.0 / static_cast<double>(n);
    for (std::size_t j = 0; j < half; ++j) {
      const double re = bins[j].real();
      const double im = bins[j].imag();
      magnitudes[j] = static_cast<float>(std::sqrt(re * re + im * im) * scale);
    }
    result.spectrum = spectrum_bands(magnitudes);
  }

  float rise = 0.0F;
  for (std::size_t j = 0; j < kSpectrumBands; ++j) rise += std::max(0.0F, result.spectrum[j] - previous[j]);
  result.transient = std::clamp(20.0F * rise, 0.0F, 1.0F);
  previous = result.spectrum;
  return result;
}

}  // namespace velto::audio
