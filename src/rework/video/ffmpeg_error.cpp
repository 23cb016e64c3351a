#include "rework/video/ffmpeg_error.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "rework/video/file_io.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace velto::media {

std::string ffmpeg_error_text(int code) {
  if (code == kNotRegularFile) return "not a regular file";
  if (code == kIoTimedOut) return "timed out reading the file";
  std::array<char, AV_ERROR_MAX_STRING_SIZE * 4> text{};
  av_strerror(code, text.data(), text.size());
  return std::string(text.data());
}

namespace {

// FFmpeg's own lines, each written whole with one call: the default callback writes a line in
// parts ("[mov,mp4 @ 0x…] " first, the message after it), and a line another thread writes between
// the parts would be broken in two.
void write_ffmpeg_line(void* context, int level, const char* format, va_list args) {
  if (level > av_log_get_level()) return;
  static std::mutex mutex;
  static int print_prefix = 1;  // whether the next part starts a line; FFmpeg keeps it across calls
  std::array<char, 2048> line{};
  std::lock_guard lock(mutex);
  av_log_format_line2(context, level, format, args, line.data(), static_cast<int>(line.size()), &print_prefix);
  std::fputs(line.data(), stderr);
}

}  // namespace

void quiet_ffmpeg_log() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(write_ffmpeg_line);
  });
}

}  // namespace velto::media
