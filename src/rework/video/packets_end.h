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
// file as it is (its path, size and modification time), so that the probe, the thumbnail and each
// decoder of one file share one read; a file that grows or is replaced is read again. (A file
// rewritten in place at the same size within the file system's timestamp step is taken for the one
// it replaced.) Callers asking for one file at once wait for the one read. A file that cannot be
// examined is read each time. Any thread; blocks while the read runs.
std::optional<PacketsEnd> read_end_once(const std::string& path,
                                        const std::function<std::optional<PacketsEnd>()>& read);

// The number of answers kept; the oldest gives way first.
inline constexpr std::size_t kKeptEnds = 256;

}  // namespace velto::media
