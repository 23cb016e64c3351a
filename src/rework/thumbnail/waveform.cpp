/*
 * Keeps the lowest and highest sample of each 10 ms bucket as add receives samples in any order.
 * draw then spreads the buckets over 320 columns and paints each column's range as a bar.
 */
#include "rework/thumbnail/waveform.h"

#include <algorithm>
#include <cmath>

#include "rework/video/saturate.h"

namespace velto::media {
namespace {

constexpr double kBucketSeconds = 0.01;
constexpr std::uint8_t kColour[4] = {0x4D, 0x9D, 0xE0, 0xFF};

// Maps a sample to a row as 80 - 68v, so 1 gives row 12, 0 gives row 80 and -1 gives row 148;
// values above 1 are pinned at row 12.
float row_of(float v) {
  if (v > 1.0f) return 12.0f;
  return 80.0f - (v * 80.0f) * 0.85f;
}

}  // namespace

// last_ is the highest bucket index; for example, a 1 s span gives N = 100.
WaveformBuckets::WaveformBuckets(double start, double end)
    : start_(start),
      end_(end),
      span_(end - start),
      last_(saturating_u64(std::ceil(span_ / kBucketSeconds))) {}

void WaveformBuckets::add(double ts, float value) {
  // The negated test also drops a NaN ts, since NaN fails every comparison.
  if (!(ts >= start_) || ts >= end_ || std::isnan(value)) return;
  const std::uint64_t bucket = std::min(saturating_u64((ts - start_) / kBucketSeconds), last_);
  if (bucket >= kMaxStoredBuckets) return;
  // New buckets start as min 1 and max -1, an inverted pair that the first sample overwrites and
  // that draw skips when no sample came.
  if (bucket >= minima_.size()) {
    const auto size = static_cast<std::size_t>(bucket) + 1;
    minima_.resize(size, 1.0f);
    maxima_.resize(size, -1.0f);
  }
  const auto b = static_cast<std::size_t>(bucket);
  minima_[b] = std::min(minima_[b], value);
  maxima_[b] = std::max(maxima_[b], value);
}

std::vector<std::uint8_t> WaveformBuckets::draw() const {
  std::vector<std::uint8_t> pixels(std::size_t{kWaveformWidth} * kWaveformHeight * 4, 0);
  if (!(span_ > 0.0) || minima_.empty()) return pixels;
  const std::uint64_t stored = minima_.size();
  for (std::uint32_t x = 0; x < kWaveformWidth; ++x) {
    const double width = static_cast<double>(kWaveformWidth);
    const std::uint64_t first =
        saturating_u64((static_cast<double>(x) / width * span_) / kBucketSeconds);
    // A column's buckets run from first to next inclusive, so neighbouring columns share their
    // boundary bucket.
    const std::uint64_t next =
        saturating_u64((static_cast<double>(x + 1) / width * span_) / kBucketSeconds);
    if (last_ < first) continue;
    // Buckets past the stored ones hold no sample.
    const std::uint64_t covered = std::min(last_, std::max(first, std::min(last_, next)));
    float low = 1.0f;
    float high = -1.0f;
    for (std::uint64_t b = first; b <= covered && b < stored; ++b) {
      const auto i = static_cast<std::size_t>(b);
      if (maxima_[i] < minima_[i]) continue;
      low = std::min(low, minima_[i]);
      high = std::max(high, maxima_[i]);
    }
    if (low > high) continue;
    // Values are clamped only from below here, because row_of handles values above 1.
    low = std::max(low, -1.0f);
    high = std::max(high, -1.0f);
    float top = std::min(row_of(high), row_of(low));
    float bottom = std::max(row_of(high), row_of(low));
    // A bar thinner than one row is widened to one row around its middle, so a flat stretch still
    // shows as a line.
    if (bottom - top < 1.0f) {
      const float middle = (top + bottom) * 0.5f;
      top = middle - 0.5f;
      bottom = middle + 0.5f;
    }
    // The top's fraction is dropped and the bottom is capped at row 159, so row_end stays within
    // the 160 rows.
    const std::uint32_t first_row = saturating_u32(static_cast<double>(top));
    const std::uint32_t row_end =
        std::min(saturating_u32(static_cast<double>(std::min(bottom, 159.0f))) + 1, kWaveformHeight);
    for (std::uint32_t y = first_row; y < row_end; ++y) {
      std::uint8_t* pixel = pixels.data() + (std::size_t{y} * kWaveformWidth + x) * 4;
      std::copy(std::begin(kColour), std::end(kColour), pixel);
    }
  }
  return pixels;
}

}  // namespace velto::media
