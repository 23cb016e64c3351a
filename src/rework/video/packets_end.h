#pragma once
// Where a file's last packets end, and the read of it made once per file.

#include <functional>
#include <optional>
#include <string>

namespace velto::media {

// Seconds on the file's timestamp axis.
struct PacketsEnd {
  std::optional<double> pictures;  // the latest end of a video packet (cover pictures aside)
  std::optional<double> timed;     // the latest end of a video or audio packet
};

// The end of the file at `path` as `read` gives it, read once per file: answers are kept for the
// file as it is, so that the probe, the thumbnail and each decoder of one file share one read; a
// file that grows, is replaced or is rewritten in place is read again. The file as it is: its path,
// its state (file_state.h: where it lives, its size, its modification and status-change times) and
// a fingerprint of its first and last bytes, where the blocks read for its end lie, which tells a
// rewrite apart where the file system's times cannot (FAT keeps no status-change time; coarse
// clocks give two writes one time). Only answers are kept: a read that gives none (the file could
// not be opened, as when the process runs out of descriptors, or holds no end to read) is made
// again by the next caller. Callers asking for one file at once wait for the one read and share its
// outcome. A file that cannot be examined is read each time. Any thread; blocks while the read
// runs.
std::optional<PacketsEnd> read_end_once(const std::string& path,
                                        const std::function<std::optional<PacketsEnd>()>& read);

// The number of answers kept; the oldest gives way first.
inline constexpr std::size_t kKeptEnds = 256;

}  // namespace velto::media
