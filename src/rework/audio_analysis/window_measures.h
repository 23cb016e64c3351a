#pragma once
// The measures of one window of mono samples that a node graph's audio input reads: level,
// spectrum, waveform and the transient against the previous spectrum. Pure functions; any thread.

#include <array>
#include <span>

namespace velto::audio {

class FftBuffers;

inline constexpr std::size_t kSpectrumBands = 64;
inline constexpr std::size_t kWaveformPoints = 256;

struct AudioAnalysis {
  std::array<float, kSpectrumBands> spectrum{};   // band magnitudes in [0, 1]
  std::array<float, kWaveformPoints> waveform{};  // samples mapped from [-1, 1] to [0, 1]
  float level = 0.0F;      // root mean square of the window, at most 1
  float transient = 0.0F;  // rise of the spectrum since the previous analysis, in [0, 1]

  // The result for an empty window: no bands, a flat waveform at 0.5, no level, no transient.
  static AudioAnalysis empty();
};

// Band b averages the magnitudes [⌊d b / 64⌋, max(⌊d (b + 1) / 64⌋, start + 1)) (clipped to d)
// and scales the mean by 40, clamped to [0, 1]. Every band covers at least one magnitude, so with
// fewer than 64 magnitudes neighbours repeat. An empty list gives 64 zeros.
std::array<float, kSpectrumBands> spectrum_bands(std::span<const float> magnitudes);

// Point i is sample min(N - 1, ⌊i N / 256⌋) clamped to [-1, 1] and mapped to [0, 1]. An empty
// window gives 256 values of 0.5.
std::array<float, kWaveformPoints> waveform_points(std::span<const float> window);

// Measures a window (the empty result for no samples). `previous` is the spectrum of the last
// analysis of the same source; it becomes this one's spectrum unless the window is empty.
// `buffers` is the calling thread's FFT scratch space.
AudioAnalysis measure_window(std::span<const float> window, std::array<float, kSpectrumBands>& previous,
                             FftBuffers& buffers);

}  // namespace velto::audio
