#pragma once
// The waveform picture of an audio thumbnail: samples are gathered into 10 ms buckets of their
// minimum and maximum over a span, then drawn as one vertical bar per column of a 320 x 160
// picture (zero at row 80, +1 at row 12, -1 at row 148) in R 77, G 157, B 224, A 255 over
// transparent black.

#include <cstdint>
#include <vector>

namespace velto::media {

inline constexpr std::uint32_t kWaveformWidth = 320;
inline constexpr std::uint32_t kWaveformHeight = 160;

class WaveformBuckets {
 public:
  // Buckets 0..N of 10 ms from `start`, N = ceil(span / 0.01). Storage grows only as far as
  // samples actually reach and never past kMaxStoredBuckets, so an absurd duration costs nothing.
  WaveformBuckets(double start, double end);

  // Adds one sample at time ts; samples outside [start, end) and NaN values are ignored.
  void add(double ts, float value);

  double span() const { return span_; }
  std::uint64_t last_bucket() const { return last_; }  // N

  // The 320 x 160 RGBA picture.
  std::vector<std::uint8_t> draw() const;

  // One day of sound (69 MB of buckets at most).
  static constexpr std::uint64_t kMaxStoredBuckets = 8'640'000;

 private:
  double start_;
  double end_;
  double span_;
  std::uint64_t last_;
  std::vector<float> minima_;
  std::vector<float> maxima_;
};

}  // namespace velto::media
