#include "rework/video/media_span.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rework/video/ffmpeg_handles.h"
#include "rework/video/file_io.h"
#include "rework/video/saturate.h"

namespace velto::media {
namespace {

constexpr double kUnknown = -std::numeric_limits<double>::infinity();

// Pictures and sound; cover pictures carry no time.
bool is_timed(const AVStream& stream) {
  const AVMediaType type = stream.codecpar->codec_type;
  return (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) &&
         (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 && stream.time_base.num > 0 &&
         stream.time_base.den > 0;
}

// The latest end of the pictures and sound as the streams' own headers give it; kUnknown when
// none gives both its start and its duration.
double streams_end(const AVFormatContext& input) {
  double end = kUnknown;
  for (unsigned i = 0; i < input.nb_streams; ++i) {
    const AVStream& stream = *input.streams[i];
    if (!is_timed(stream) || stream.start_time == AV_NOPTS_VALUE || stream.duration == AV_NOPTS_VALUE ||
        stream.duration <= 0) {
      continue;
    }
    end = std::max(end, static_cast<double>(stream.start_time + stream.duration) * av_q2d(stream.time_base));
  }
  return end;
}

// Where the pictures and sound end as their last packets say, in seconds on the timestamp axis:
// the file is opened again, sought to a key point at or before `near_end` and read to its end.
// kUnknown when it does not open, holds no timed packet there, or does not read within the limit.
double last_packets_end(const std::string& path, double near_end) {
  int code = 0;
  FormatPtr input = open_input(path, &code);
  PacketPtr packet = make_packet();
  if (!input || !packet) return kUnknown;
  const std::int64_t target = saturating_i64(near_end / 0.000001);
  (void)avformat_seek_file(input.get(), -1, std::numeric_limits<std::int64_t>::min(), target, target, 0);
  restart_io_limit(*input);
  double end = kUnknown;
  int read = 0;
  while ((read = av_read_frame(input.get(), packet.get())) >= 0) {
    const AVStream& stream = *input->streams[packet->stream_index];
    const std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (is_timed(stream) && ts != AV_NOPTS_VALUE) {
      const double length = static_cast<double>(std::max<std::int64_t>(packet->duration, 0));
      end = std::max(end, (static_cast<double>(ts) + length) * av_q2d(stream.time_base));
    }
    av_packet_unref(packet.get());
  }
  return read == AVERROR_EXIT ? kUnknown : end;
}

}  // namespace

double container_start(const AVFormatContext& input) {
  if (input.start_time == AV_NOPTS_VALUE) return 0.0;
  return static_cast<double>(input.start_time) / AV_TIME_BASE;
}

double media_duration(const AVFormatContext& input, const std::string& path) {
  if (input.duration == AV_NOPTS_VALUE || input.duration <= 0) return 0.0;
  const double stated = static_cast<double>(input.duration) * 0.000001;
  const double start = container_start(input);
  // FFmpeg measures a transport stream's duration (and a guess from the bit rate) from its start;
  // a file that starts at (or before) timestamp 0 has no difference to make.
  if (start <= 0.0 || input.duration_estimation_method != AVFMT_DURATION_FROM_STREAM) return stated;
  // The header's figure: MP4 movies include an empty edit that delays their tracks, so their
  // figure is an end; the streams' own ends are exact where they are known. A Matroska segment's
  // figure is its last timestamp as FFmpeg writes it, a length as other writers do; one that does
  // not reach past the start can only be a length. Where it does, the end nearer to where the last
  // packets end is the one meant; the figure itself stays, as it counts the last frame's length
  // exactly where packets may not.
  double end = streams_end(input);
  if (end == kUnknown) {
    end = start + stated;
    if (stated > start) {
      const double read = last_packets_end(path, start + stated);
      if (read == kUnknown || std::abs(read - stated) <= std::abs(read - (start + stated))) end = stated;
    }
  }
  return end > start ? end - start : 0.0;
}

double media_end_on_timestamps(const AVFormatContext& input, const std::string& path) {
  const double duration = media_duration(input, path);
  if (duration <= 0.0) return 0.0;
  return std::max(container_start(input), 0.0) + duration;
}

double stream_end(const AVFormatContext& input, const AVStream& stream, const std::string& path) {
  const double origin = container_start(input);
  double end = 0.0;
  if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0 && stream.time_base.num > 0 &&
      stream.time_base.den > 0) {
    const std::int64_t first = stream.start_time != AV_NOPTS_VALUE && stream.start_time > 0 ? stream.start_time : 0;
    end = (static_cast<double>(first) + static_cast<double>(stream.duration)) * av_q2d(stream.time_base);
  } else {
    end = media_end_on_timestamps(input, path);
  }
  return end > origin ? end - origin : 0.0;
}

}  // namespace velto::media
