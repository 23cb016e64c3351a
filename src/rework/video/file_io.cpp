#include "rework/video/file_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velto::media {
namespace {

using Clock = std::chrono::steady_clock;

// The size FFmpeg's own file reading uses for its buffer.
constexpr int kBufferSize = 32'768;

// What an I/O context reads from: the descriptor and the current operation's deadline. Used by
// one thread at a time, like the input that reads through it.
class FileSource {
 public:
  FileSource(int fd, std::chrono::milliseconds limit)
      : fd_(fd), limit_(limit), deadline_(Clock::now() + limit) {}
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() { ::close(fd_); }

  void restart() { deadline_ = Clock::now() + limit_; }
  bool expired() const { return Clock::now() >= deadline_; }

  int read(std::uint8_t* buffer, int size) {
    for (;;) {
      if (expired()) return AVERROR_EXIT;
      const ssize_t got = ::read(fd_, buffer, static_cast<std::size_t>(size));
      if (got > 0) return static_cast<int>(got);
      if (got == 0) return AVERROR_EOF;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return AVERROR(errno);
      // Regular files are always ready; a file system that says otherwise is waited for in short
      // steps so that the deadline is seen.
      pollfd ready{fd_, POLLIN, 0};
      (void)::poll(&ready, 1, 50);
    }
  }

  std::int64_t seek(std::int64_t offset, int whence) {
    if ((whence & AVSEEK_SIZE) != 0) {
      struct stat info {};
      if (::fstat(fd_, &info) != 0) return AVERROR(errno);
      return info.st_size;
    }
    const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
  }

 private:
  int fd_;
  std::chrono::milliseconds limit_;
  Clock::time_point deadline_;
};

int read_packet(void* opaque, std::uint8_t* buffer, int size) {
  return static_cast<FileSource*>(opaque)->read(buffer, size);
}

std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
  return static_cast<FileSource*>(opaque)->seek(offset, whence);
}

int interrupted(void* opaque) { return static_cast<const FileSource*>(opaque)->expired() ? 1 : 0; }

FileSource* source_of(AVFormatContext& input) {
  if (input.interrupt_callback.callback != interrupted) return nullptr;
  return static_cast<FileSource*>(input.interrupt_callback.opaque);
}

}  // namespace

void FileIoFreer::operator()(AVIOContext* io) const noexcept {
  std::unique_ptr<FileSource> source(static_cast<FileSource*>(io->opaque));
  av_freep(&io->buffer);  // FFmpeg may have replaced the buffer it was given
  avio_context_free(&io);
}

FileIoPtr open_file_io(const std::string& path, std::chrono::milliseconds limit, int* error_code) {
  if (path.find('\0') != std::string::npos) {
    *error_code = AVERROR(ENOENT);
    return nullptr;
  }
  // Checked before opening, so that opening never touches a device or a socket.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    *error_code = AVERROR(errno);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    *error_code = kNotRegularFile;
    return nullptr;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error_code = AVERROR(errno);
    return nullptr;
  }
  auto source = std::make_unique<FileSource>(fd, limit);
  // And checked again on what was opened, in case the path changed in between.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *error_code = kNotRegularFile;
    return nullptr;
  }
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
  if (buffer == nullptr) {
    *error_code = AVERROR(ENOMEM);
    return nullptr;
  }
  AVIOContext* io =
      avio_alloc_context(buffer, kBufferSize, 0, source.get(), read_packet, nullptr, seek);
  if (io == nullptr) {
    av_free(buffer);
    *error_code = AVERROR(ENOMEM);
    return nullptr;
  }
  source.release();  // now owned through io->opaque
  *error_code = 0;
  return FileIoPtr(io);
}

void attach_file_io(AVFormatContext& input, AVIOContext& io) {
  input.pb = &io;
  input.interrupt_callback = AVIOInterruptCB{interrupted, io.opaque};
}

void restart_io_limit(AVFormatContext& input) {
  if (FileSource* source = source_of(input)) source->restart();
}

}  // namespace velto::media
