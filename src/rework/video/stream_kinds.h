#pragma once
// Whether a media file has a video stream and an audio stream.

#include <string>

#include "base/result.h"

namespace velto::media {

struct StreamKinds {
  bool has_video = false;
  bool has_audio = false;
};

// Opens the file, asks FFmpeg for its best video and audio streams and closes it again.
// Failure: FFmpeg's error text. Blocks; any thread.
Result<StreamKinds> probe_stream_kinds(const std::string& path);

}  // namespace velto::media
