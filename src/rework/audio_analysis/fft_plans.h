#pragma once
// Forward real-input FFTs of any length, planned once per length and shared by every thread.
// FFTW's planner is not thread-safe, so making a plan takes a process-wide mutex; running a plan
// takes none (FFTW's new-array execute is safe on distinct buffers).

#include <complex>
#include <cstddef>
#include <memory>
#include <span>

namespace velto::audio {

// One length's plan with its Hann window, both made once.
class FftPlan {
 public:
  ~FftPlan();
  FftPlan(const FftPlan&) = delete;
  FftPlan& operator=(const FftPlan&) = delete;

  std::size_t length() const { return length_; }

  // The Hann window of this length: 0.5 - 0.5 cos(2π j / D) with D = N - 1 (1 when N = 1), in
  // 32-bit floats.
  std::span<const float> hann() const;

  // Writes the first N / 2 + 1 bins of the unscaled forward DFT of `in` (N real samples) to `out`.
  // Both buffers come from FftBuffers (FFTW's alignment). Any thread.
  void forward(float* in, std::complex<float>* out) const;

  // The shared plan for `length` (at least 1), made on first use.
  static std::shared_ptr<const FftPlan> for_length(std::size_t length);

 private:
  struct Impl;
  explicit FftPlan(std::unique_ptr<Impl> impl, std::size_t length);
  std::unique_ptr<Impl> impl_;
  std::size_t length_;
};

// Aligned work buffers, reused by one thread across calls, with the plan of the last length used.
class FftBuffers {
 public:
  FftBuffers() = default;
  ~FftBuffers();
  FftBuffers(const FftBuffers&) = delete;
  FftBuffers& operator=(const FftBuffers&) = delete;

  // Makes room for `length` real samples and length / 2 + 1 bins.
  void reserve(std::size_t length);
  float* real() { return real_; }
  std::complex<float>* bins() { return bins_; }

  // The shared plan for `length`, kept from the previous call when the length is the same.
  const FftPlan& plan(std::size_t length);

 private:
  std::shared_ptr<const FftPlan> plan_;
  std::size_t capacity_ = 0;
  float* real_ = nullptr;
  std::complex<float>* bins_ = nullptr;
};

}  // namespace velto::audio
