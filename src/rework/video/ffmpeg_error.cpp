#include "rework/video/ffmpeg_error.h"

#include <array>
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

void quiet_ffmpeg_log() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

}  // namespace velto::media
