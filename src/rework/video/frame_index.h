#pragma once
// Times in a file to frame indexes, where index i means i / rate seconds.

#include <algorithm>
#include <cstdint>

#include "rework/video/saturate.h"

namespace velto::media {

// round(seconds × rate), halves away from zero, saturating. When `end` (the stream's end in
// seconds; 0 when unknown) is known and the time lies before it, the index never passes the
// stream's last frame, round(end × rate) − 1: the second half of the last frame's span would
// otherwise round to one past it. At or after the end the rounded index stands, so asking the
// decoder for it reports the end of the stream.
inline std::int64_t frame_index_inside(double seconds, double rate, double end) {
  const std::int64_t index = round_saturating_i64(seconds * rate);
  if (!(end > 0.0) || !(seconds < end)) return index;
  const std::int64_t last = round_saturating_i64(end * rate) - 1;
  return last < 0 ? index : std::min(index, last);
}

}  // namespace velto::media
