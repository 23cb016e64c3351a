#pragma once
// What a Matroska file says about its own end, read from its bytes without FFmpeg's demuxer: whether
// its Segment is whole, and where its last blocks end. FFmpeg can only reach the last packets of a
// file without cues by parsing every cluster before them (seconds for an hour of video); here the
// file's last bytes are read and the clusters in them parsed. Any thread; blocks on the file.

#include <optional>
#include <string>

#include "rework/video/packets_end.h"

namespace velto::media {

// How a Matroska file's Segment sits in the file.
enum class SegmentFit {
  whole,    // the Segment's size is known and the file holds all of it
  cut,      // the Segment's size reaches past the file's end (a recording cut off, a partial copy)
  open,     // the Segment's size is unknown (written to a pipe or live)
  unknown,  // not a Matroska file, or it cannot be read
};

SegmentFit matroska_segment_fit(const std::string& path);

// Where the last blocks of the video tracks, and of the video and audio tracks together, end on the
// timestamp axis in seconds (a block's timestamp plus its BlockDuration, or its frames times its
// track's DefaultDuration, less the track's CodecDelay). The last clusters are read from the last
// megabyte of the file, or more where a cluster is longer. A block cut off by the file's end counts
// not. Nullopt when the file cannot be read, is no Matroska file, or no block ends there.
std::optional<PacketsEnd> matroska_packets_end(const std::string& path);

}  // namespace velto::media
