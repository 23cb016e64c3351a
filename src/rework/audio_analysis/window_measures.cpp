#include "rework/audio_analysis/window_measures.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "rework/audio_analysis/fft_plans.h"

namespace velto::audio {

namespace {

// v clamped to [lo, hi], written so that it compiles to the processor's min and max, without
// branches.
float clamp_to(float v, float lo, float hi) {
  v = v < hi ? v : hi;
  return v > lo ? v : lo;
}
float unit(float v) { return clamp_to(v, 0.0F, 1.0F); }

// Σ x, in four running sums (a short dependency chain for the few values of a band).
float sum_of(std::span<const float> x) {
  float s0 = 0.0F, s1 = 0.0F, s2 = 0.0F, s3 = 0.0F;
  std::size_t j = 0;
  for (; j + 4 <= x.size(); j += 4) {
    s0 += x[j];
    s1 += x[j + 1];
    s2 += x[j + 2];
    s3 += x[j + 3];
  }
  for (; j < x.size(); ++j) s0 += x[j];
  return (s0 + s1) + (s2 + s3);
}

// Σ x², in eight running sums so that the loop vectorises.
float sum_of_squares(std::span<const float> x) {
  std::array<float, 8> lanes{};
  std::size_t j = 0;
  for (; j + 8 <= x.size(); j += 8) {
    for (std::size_t k = 0; k < 8; ++k) lanes[k] += x[j + k] * x[j + k];
  }
  float sum = 0.0F;
  for (float lane : lanes) sum += lane;
  for (; j < x.size(); ++j) sum += x[j] * x[j];
  return sum;
}

// |c| × scale for each bin, with c scaled before it is squared: a square can then only overflow
// when the bin's magnitude × scale passes 1.8e19, which reads as full scale (1) in every band
// exactly as the finite value would.
void bin_magnitudes(std::span<const std::complex<float>> bins, float scale, std::span<float> out) {
  const float* parts = reinterpret_cast<const float*>(bins.data());
  for (std::size_t j = 0; j < bins.size(); ++j) {
    const float re = parts[2 * j] * scale;
    const float im = parts[2 * j + 1] * scale;
    out[j] = std::sqrt(re * re + im * im);
  }
}

}  // namespace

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
    const float mean = sum_of(magnitudes.subspan(start, end - start)) / static_cast<float>(end - start);
    bands[b] = unit(mean * 40.0F);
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
    points[i] = (clamp_to(window[index], -1.0F, 1.0F) + 1.0F) * 0.5F;
  }
  return points;
}

AudioAnalysis measure_window(std::span<const float> window, std::array<float, kSpectrumBands>& previous,
                             FftBuffers& buffers) {
  const std::size_t n = window.size();
  if (n == 0) return AudioAnalysis::empty();

  AudioAnalysis result;
  result.level = std::min(1.0F, std::sqrt(sum_of_squares(window) / static_cast<float>(n)));
  result.waveform = waveform_points(window);

  const std::size_t half = n / 2;
  if (half > 0) {
    const FftPlan& plan = buffers.plan(n);
    buffers.reserve(n);
    float* in = buffers.real();
    const std::span<const float> hann = plan.hann();
    for (std::size_t j = 0; j < n; ++j) in[j] = window[j] * hann[j];
    std::complex<float>* bins = buffers.bins();
    plan.forward(in, bins);
    // |c| / N into the input buffer, which is no longer needed.
    const std::span<float> magnitudes(in, half);
    bin_magnitudes({bins, half}, 1.0F / static_cast<float>(n), magnitudes);
    result.spectrum = spectrum_bands(magnitudes);
  }

  float rise = 0.0F;
  for (std::size_t j = 0; j < kSpectrumBands; ++j) rise += std::max(0.0F, result.spectrum[j] - previous[j]);
  result.transient = unit(20.0F * rise);
  previous = result.spectrum;
  return result;
}

}  // namespace velto::audio
