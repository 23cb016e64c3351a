#pragma once
// One state of a file as the file system describes it, to tell whether a file has changed since it
// was last read without reading it again. Any thread.

#include <sys/types.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace velto::media {

// Where the file lives (device and inode: a file replaced by another, even by a rename onto its
// path, has another), its size, and its modification and status-change times to the nanosecond.
// A write to the file moves its status-change time, which no program can set back, unlike the
// modification time that `touch -r` and copying tools restore; so a file rewritten in place at the
// same size with its old modification time still shows as changed. (Where the file system keeps
// no status-change time of its own, as FAT, or keeps times coarser than the writes, it cannot
// tell: see packets_end.h for a check of the content.)
struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;

  auto operator<=>(const FileState&) const = default;
};

// The state of the file at `path` (links followed); nullopt when it cannot be examined.
std::optional<FileState> file_state(const std::string& path);

// How many of a file's first bytes head_fingerprint reads at most.
inline constexpr std::uint64_t kHeadFingerprintBytes = 65536;

// A fingerprint of the first min(`length`, kHeadFingerprintBytes) bytes of the regular file at
// `path`: the same for the same bytes. Nullopt when the file cannot be read or holds fewer bytes.
// Blocks for one read.
std::optional<std::uint64_t> head_fingerprint(const std::string& path, std::uint64_t length);

}  // namespace velto::media
