#pragma once
// Where a file's content lies on the decoders' time axis, whose 0 is the container's start (the
// earliest first timestamp of its streams). Files written with a start offset, transport streams
// and cuts of longer recordings start later than timestamp 0; their pictures and sound are counted
// from that start, never from timestamp 0. Any thread; the functions that take the file's path may
// open it once more (see media_duration) and so block.

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace velto::media {

// The container's start in seconds on its streams' timestamp axis; 0 when the file does not say.
double container_start(const AVFormatContext& input);

// How long the file's pictures and sound last, in seconds from the container's start; 0 when the
// file does not say. `input` is the file at `path`, opened. The container's own duration, except
// where its header counts from timestamp 0 and the file starts later (an MP4 whose tracks follow an
// empty edit): then the streams' ends, or that header's end, less the start. A Matroska header's
// figure may be an end or a length (its writers differ), missing (written to a pipe) or wrong (cut
// off, or whatever a writer put there): the file's last blocks tell which reading is meant, or else
// give the pictures' end themselves. Files that start at timestamp 0 with a whole Segment and a
// figure are taken at their word, without that read; any other file's end is read once
// (packets_end.h) and shared by its probe, thumbnails and decoders.
double media_duration(const AVFormatContext& input, const std::string& path);

// Where the pictures and sound end on the timestamp axis, in seconds; 0 when the file does not say.
double media_end_on_timestamps(const AVFormatContext& input, const std::string& path);

// Where one stream ends, in seconds from the container's start: its start plus its duration, from
// the stream's own header, or else where the file's pictures and sound end; 0 when neither is
// known.
double stream_end(const AVFormatContext& input, const AVStream& stream, const std::string& path);

}  // namespace velto::media
