#include "rework/video/media_span.h"

#include <algorithm>
#include <limits>

namespace velto::media {
namespace {

// The latest end of the pictures and sound as the streams' own headers give it; -infinity when
// none gives both its start and its duration. Cover pictures carry no time.
double streams_end(const AVFormatContext& input) {
  double end = -std::numeric_limits<double>::infinity();
  for (unsigned i = 0; i < input.nb_streams; ++i) {
    const AVStream& stream = *input.streams[i];
    const AVMediaType type = stream.codecpar->codec_type;
    if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) ||
        (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
      continue;
    }
    if (stream.start_time == AV_NOPTS_VALUE || stream.duration == AV_NOPTS_VALUE || stream.duration <= 0 ||
        stream.time_base.num <= 0 || stream.time_base.den <= 0) {
      continue;
    }
    end = std::max(end, static_cast<double>(stream.start_time + stream.duration) * av_q2d(stream.time_base));
  }
  return end;
}

}  // namespace

double container_start(const AVFormatContext& input) {
  if (input.start_time == AV_NOPTS_VALUE) return 0.0;
  return static_cast<double>(input.start_time) / AV_TIME_BASE;
}

double media_duration(const AVFormatContext& input) {
  if (input.duration == AV_NOPTS_VALUE || input.duration <= 0) return 0.0;
  const double stated = static_cast<double>(input.duration) * 0.000001;
  const double start = container_start(input);
  // FFmpeg measures a transport stream's duration (and a guess from the bit rate) from its start;
  // a file that starts at (or before) timestamp 0 has no difference to make.
  if (start <= 0.0 || input.duration_estimation_method != AVFMT_DURATION_FROM_STREAM) return stated;
  // The header's figure counts from timestamp 0: MP4 movies include an empty edit that delays
  // their tracks, Matroska segments end at their last timestamp. The streams' own ends are exact
  // where they are known. A header figure that does not reach past the start can only be a span.
  double end = streams_end(input);
  if (end == -std::numeric_limits<double>::infinity()) end = stated > start ? stated : start + stated;
  return end > start ? end - start : 0.0;
}

double media_end_on_timestamps(const AVFormatContext& input) {
  const double duration = media_duration(input);
  if (duration <= 0.0) return 0.0;
  return std::max(container_start(input), 0.0) + duration;
}

}  // namespace velto::media
