#pragma once
// Conversions of 64-bit floats to whole numbers that saturate: NaN gives 0, values beyond the
// target's range give its largest or smallest value.

#include <cmath>
#include <cstdint>
#include <limits>

namespace velto::media {

// Truncates toward zero.
inline std::int64_t saturating_i64(double v) {
  if (std::isnan(v)) return 0;
  // 2^63 is exactly representable; anything at or above it does not fit.
  if (v >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// Truncates toward zero; negative values give 0.
inline std::uint64_t saturating_u64(double v) {
  if (std::isnan(v) || v <= 0.0) return 0;
  if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

inline std::uint32_t saturating_u32(double v) {
  if (std::isnan(v) || v <= 0.0) return 0;
  if (v >= 4294967296.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

// Rounds to the nearest whole number, halfway cases away from zero (2.5 gives 3, -2.5 gives -3).
inline std::int64_t round_saturating_i64(double v) { return saturating_i64(std::round(v)); }

}  // namespace velto::media
