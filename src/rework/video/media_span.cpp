#include "rework/video/media_span.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string_view>

#include "rework/video/ffmpeg_handles.h"
#include "rework/video/file_io.h"
#include "rework/video/matroska_end.h"
#include "rework/video/packets_end.h"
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
// Nullopt when it does not open, holds no timed packet there, or does not read within the limit.
std::optional<PacketsEnd> last_packets_end(const std::string& path, double near_end) {
  int code = 0;
  FormatPtr input = open_input(path, &code);
  PacketPtr packet = make_packet();
  if (!input || !packet) return std::nullopt;
  const std::int64_t target = saturating_i64(near_end / 0.000001);
  (void)avformat_seek_file(input.get(), -1, std::numeric_limits<std::int64_t>::min(), target, target, 0);
  restart_io_limit(*input);
  PacketsEnd end;
  int read = 0;
  while ((read = av_read_frame(input.get(), packet.get())) >= 0) {
    const AVStream& stream = *input->streams[packet->stream_index];
    const std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (is_timed(stream) && ts != AV_NOPTS_VALUE) {
      const double length = static_cast<double>(std::max<std::int64_t>(packet->duration, 0));
      const double at = (static_cast<double>(ts) + length) * av_q2d(stream.time_base);
      end.timed = std::max(end.timed.value_or(at), at);
      if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO) end.pictures = std::max(end.pictures.value_or(at), at);
    }
    av_packet_unref(packet.get());
  }
  if (read == AVERROR_EXIT || !end.timed) return std::nullopt;
  return end;
}

bool is_matroska(const AVFormatContext& input) {
  return input.iformat != nullptr && input.iformat->name != nullptr &&
         std::string_view(input.iformat->name).starts_with("matroska");
}

// The figure the file's header gives, in seconds; nullopt when it gives none above 0 (FFmpeg's
// guess from the bit rate is no figure).
std::optional<double> header_figure(const AVFormatContext& input) {
  if (input.duration == AV_NOPTS_VALUE || input.duration <= 0 ||
      input.duration_estimation_method != AVFMT_DURATION_FROM_STREAM) {
    return std::nullopt;
  }
  return static_cast<double>(input.duration) * 0.000001;
}

// How near to where the last packets end a header's reading must lie to be taken as meant: a frame
// or two, with what a last block without a duration leaves out.
constexpr double kNearLastPackets = 0.1;

// Fewer bytes a second than any sound or pictures take: a figure that spreads the file thinner is
// no length of it (a header of 1e9 s).
constexpr double kLeastBytesPerSecond = 64.0;

// Whether a Matroska header's figure, in a file that starts at timestamp 0, can stand without a
// read of the file's end: its Segment is whole (a recording cut off keeps the length it was given
// at its start), the figure does not spread the file absurdly thin, and it reaches past the packets
// read while the file was opened. A figure wrong within those bounds is not seen here.
bool header_stands(const AVFormatContext& input, double figure, const std::string& path) {
  if (matroska_segment_fit(path) != SegmentFit::whole) return false;
  const std::int64_t size = input.pb != nullptr ? avio_size(input.pb) : -1;
  if (size > 0 && static_cast<double>(size) / figure < kLeastBytesPerSecond) return false;
  for (unsigned i = 0; i < input.nb_streams; ++i) {
    const AVStream& stream = *input.streams[i];
    const int entries = avformat_index_get_entries_count(&stream);
    if (!is_timed(stream) || entries <= 0) continue;
    const AVIndexEntry* last = avformat_index_get_entry(const_cast<AVStream*>(&stream), entries - 1);
    if (last != nullptr && static_cast<double>(last->timestamp) * av_q2d(stream.time_base) > figure) return false;
  }
  return true;
}

// A Matroska file's span. Its header's Duration is where the content ends as FFmpeg writes it, its
// length as other writers do, missing where it was written to a pipe or cut off, and whatever a
// writer put there otherwise; the file's last blocks tell which reading is meant, or else where
// the content ends. A file that starts at timestamp 0 whose header stands is not read (there both
// readings agree).
double matroska_duration(const AVFormatContext& input, const std::string& path) {
  const double start = container_start(input);
  const std::optional<double> figure = header_figure(input);
  if (figure && start <= 0.0 && header_stands(input, *figure, path)) return *figure;
  const std::optional<PacketsEnd> read = read_end_once(path, [&] { return matroska_packets_end(path); });
  if (!read) {
    if (!figure) return 0.0;
    return start > 0.0 && *figure > start ? *figure - start : *figure;
  }
  // The pictures' end is the decoders' end; the header may count the sound's as well.
  const double last = read->pictures.value_or(*read->timed);
  if (figure) {
    std::optional<double> meant;
    double nearest = kNearLastPackets;
    for (const double reading : {*figure - start, *figure}) {
      if (reading <= 0.0) continue;
      const double end = start + reading;
      const double off = std::min(std::abs(end - last), std::abs(end - *read->timed));
      if (off <= nearest) {
        nearest = off;
        meant = reading;
      }
    }
    if (meant) return *meant;
  }
  return last > start ? last - start : 0.0;
}

}  // namespace

double container_start(const AVFormatContext& input) {
  if (input.start_time == AV_NOPTS_VALUE) return 0.0;
  return static_cast<double>(input.start_time) / AV_TIME_BASE;
}

double media_duration(const AVFormatContext& input, const std::string& path) {
  if (is_matroska(input)) return matroska_duration(input, path);
  if (input.duration == AV_NOPTS_VALUE || input.duration <= 0) return 0.0;
  const double stated = static_cast<double>(input.duration) * 0.000001;
  const double start = container_start(input);
  // FFmpeg measures a transport stream's duration (and a guess from the bit rate) from its start;
  // a file that starts at (or before) timestamp 0 has no difference to make.
  if (start <= 0.0 || input.duration_estimation_method != AVFMT_DURATION_FROM_STREAM) return stated;
  // The header's figure: MP4 movies include an empty edit that delays their tracks, so their
  // figure is an end; the streams' own ends are exact where they are known. Elsewhere a figure that
  // does not reach past the start can only be a length. Where it does, the end nearer to where the
  // last packets end is the one meant; the figure itself stays, as it counts the last frame's
  // length exactly where packets may not.
  double end = streams_end(input);
  if (end == kUnknown) {
    end = start + stated;
    if (stated > start) {
      const std::optional<PacketsEnd> read =
          read_end_once(path, [&] { return last_packets_end(path, start + stated); });
      if (!read || std::abs(*read->timed - stated) <= std::abs(*read->timed - (start + stated))) end = stated;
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
  // A Matroska stream's duration is never the file's own: at most FFmpeg's guess from the bit rate.
  if (!is_matroska(input) && stream.duration != AV_NOPTS_VALUE && stream.duration > 0 &&
      stream.time_base.num > 0 && stream.time_base.den > 0) {
    const std::int64_t first = stream.start_time != AV_NOPTS_VALUE && stream.start_time > 0 ? stream.start_time : 0;
    end = (static_cast<double>(first) + static_cast<double>(stream.duration)) * av_q2d(stream.time_base);
  } else {
    end = media_end_on_timestamps(input, path);
  }
  return end > origin ? end - origin : 0.0;
}

}  // namespace velto::media
