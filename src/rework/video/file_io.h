#pragma once
// How FFmpeg reads media files: through a descriptor of our own, opened only for regular files,
// with a time limit on every operation.
//
// FFmpeg's own file opening would block for good on a FIFO without a writer (and a device or
// socket is no media file either), and it takes its path as a URL ("pipe:0" reads standard
// input). Here a path is always a file path: a path holding U+0000 names no file, anything but a
// regular file is refused before FFmpeg sees it, and the descriptor is opened non-blocking so that
// a path swapped for a FIFO after the check still cannot block the open.
//
// Each opened input carries a time limit that FFmpeg's interrupt callback enforces: an operation
// (opening the file, one decode request) that is still reading when its limit has passed ends
// with an error instead of holding its blocking-pool thread. A read stuck inside the kernel (a
// hung network mount) cannot be cut short from here.

#include <chrono>
#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace velto::media {

// Time allowed to one operation on an input: opening it and reading its stream information, one
// frame request of a decoder, one thumbnail's pass over the sound.
inline constexpr std::chrono::milliseconds kMediaIoLimit{60'000};

// FFmpeg-style error codes of our own; ffmpeg_error_text gives their texts.
inline constexpr int kNotRegularFile = FFERRTAG('V', 'N', 'R', 'F');  // "not a regular file"
inline constexpr int kIoTimedOut = FFERRTAG('V', 'T', 'I', 'M');  // "timed out reading the file"

struct FileIoFreer {
  void operator()(AVIOContext* io) const noexcept;
};
using FileIoPtr = std::unique_ptr<AVIOContext, FileIoFreer>;

// Opens `path` for reading as an FFmpeg I/O context. Failure: null, with *error_code set to
// AVERROR(ENOENT) for a path holding U+0000, AVERROR(errno) when the path cannot be examined or
// opened, kNotRegularFile for a directory, FIFO, socket or device. Any thread.
FileIoPtr open_file_io(const std::string& path, std::chrono::milliseconds limit, int* error_code);

// Sets `input` (not yet opened) to read through `io` and to be interrupted once the limit of the
// current operation has passed. `io` must outlive the input; after a successful
// avformat_open_input the input owns it (see FormatCloser).
void attach_file_io(AVFormatContext& input, AVIOContext& io);

// Starts a new operation on an input read through a file I/O context: its limit counts from now.
// Does nothing for other inputs.
void restart_io_limit(AVFormatContext& input);

}  // namespace velto::media
