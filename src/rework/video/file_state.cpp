/*
 * Stats a path into a FileState (device, inode, size, and modification and status-change times in
 * nanoseconds), and separately hashes a regular file's first bytes read through a non-blocking
 * descriptor; neither function keeps any state between calls.
 */
#include "rework/video/file_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string_view>
#include <vector>

namespace velto::media {
namespace {

std::int64_t nanoseconds(const timespec& at) {
  // Whole seconds scaled to nanoseconds plus the fraction: 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(at.tv_sec) * 1'000'000'000 + at.tv_nsec;
}

}  // namespace

std::optional<FileState> file_state(const std::string& path) {
  struct stat info {};
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileState{info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

std::optional<std::uint64_t> head_fingerprint(const std::string& path, std::uint64_t length) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  // Non-blocking: a path that became a FIFO does not hold the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // Reads at most 65536 bytes: a length of 100 reads 100.
  std::vector<char> bytes(static_cast<std::size_t>(std::min(length, kHeadFingerprintBytes)));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    // A zero read means the file ended before the wanted bytes, so a shorter file gives nullopt.
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  // std::hash gives equal values for equal bytes within one run of the program.
  return std::hash<std::string_view>{}(std::string_view(bytes.data(), bytes.size()));
}

}  // namespace velto::media
