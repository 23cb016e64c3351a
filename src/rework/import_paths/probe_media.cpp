/*
 * Builds a media record from a candidate: stat for the size, FFmpeg to open the container and read
 * its streams, then the content hash. Failures before a record exists come back as Probe values
 * carrying a diagnostic and a reason. probe_candidate prints nothing, and probe_media is the
 * variant that writes the diagnostic itself.
 */
#include "rework/import_paths/probe_media.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "rework/import_paths/content_hash.h"
#include "rework/import_paths/media_names.h"
#include "rework/video/display_orientation.h"
#include "rework/video/ffmpeg_error.h"
#include "rework/video/ffmpeg_handles.h"
#include "rework/video/media_span.h"

namespace velto::media {
namespace {

// The diagnostic and the reason carry the same reason text, so a listed skipped file matches its
// printed line.
Probe cannot_open(const std::string& path, std::string reason) {
  std::string diagnostic = "import_paths: cannot open " + path + ": " + reason + "\n";
  return {std::nullopt, std::move(diagnostic), std::move(reason)};
}

}  // namespace

Probe probe_candidate(const Candidate& candidate) {
  struct stat info {};
  // A stat failure gives an empty Probe: no record, no line and an empty reason.
  if (::stat(candidate.path.c_str(), &info) != 0) return {};
  const std::string path_text = candidate.path.native();
  // The record travels as JSON text, which must be UTF-8.
  if (!is_valid_utf8(path_text)) {
    return cannot_open(path_text, "the path is not valid UTF-8");
  }

  int code = 0;
  FormatPtr input = open_input(path_text, &code);
  if (!input) return cannot_open(path_text, ffmpeg_error_text(code));

  model::ProbedMedia media;
  media.path = path_text;
  media.name = display_name(candidate.path.filename().native());
  media.kind = candidate.kind;
  // Counted from the container's start, which the decoders take as time 0.
  media.duration = media_duration(*input, path_text);
  // Passing -1 for both stream numbers lets FFmpeg choose the stream with no related stream; a
  // negative result means there is none.
  media.has_audio =
      av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
  const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video >= 0) {
    const AVStream& stream = *input->streams[video];
    // A zero denominator leaves fps at the record's default.
    if (stream.avg_frame_rate.den != 0) {
      media.fps = static_cast<double>(stream.avg_frame_rate.num) /
                  static_cast<double>(stream.avg_frame_rate.den);
    }
    // The size the pictures are shown at: a quarter turn of the display matrix swaps the sides.
    const auto width = static_cast<std::uint32_t>(std::max(stream.codecpar->width, 0));
    const auto height = static_cast<std::uint32_t>(std::max(stream.codecpar->height, 0));
    const PictureOrientation turn = stream_orientation(stream);
    media.width = turn.shown_width(width, height);
    media.height = turn.shown_height(width, height);
  }
  // The container is closed before hashing, so this probe holds only one open handle to the file
  // at a time.
  input.reset();
  // The size is the one stat reported, so a file that shrank since gives a record with an empty
  // hash, not a missing record.
  media.hash = content_hash(candidate.path, static_cast<std::uint64_t>(info.st_size));
  return {std::move(media), {}, {}};
}

std::optional<model::ProbedMedia> probe_media(const Candidate& candidate) {
  Probe probe = probe_candidate(candidate);
  std::fputs(probe.diagnostic.c_str(), stderr);
  return std::move(probe.media);
}

}  // namespace velto::media
