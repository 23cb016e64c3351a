#pragma once
// FFmpeg error codes as display texts, and the process-wide FFmpeg log level.

#include <string>

#include "base/result.h"

namespace velto::media {

// FFmpeg's description of an error code (av_strerror); for a code that wraps a system error
// number, the system's text for it; for the codes of file_io.h, their own texts. Any thread.
std::string ffmpeg_error_text(int code);

// The same text as an Error value.
inline Error ffmpeg_error(int code) { return fail(ffmpeg_error_text(code)); }

// Limits FFmpeg's own log to errors so that standard error keeps the program's prefixed lines, and
// writes each of its lines whole, so that lines of other threads never break one. Idempotent and thread-safe; every entry point that opens a file calls it.
void quiet_ffmpeg_log();

}  // namespace velto::media
