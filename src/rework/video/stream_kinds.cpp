/*
 * Opens a media file through FFmpeg and reports whether it has a video stream and an audio stream.
 */
#include "rework/video/stream_kinds.h"

#include "rework/video/ffmpeg_error.h"
#include "rework/video/ffmpeg_handles.h"

namespace velto::media {

Result<StreamKinds> probe_stream_kinds(const std::string& path) {
  int code = 0;
  FormatPtr input = open_input(path, &code);
  if (!input) return ffmpeg_error(code);
  StreamKinds kinds;
  // av_find_best_stream returns a negative error code when the file has no stream of that kind, so
  // any index from zero up means one is present.
  kinds.has_video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) >= 0;
  kinds.has_audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
  return kinds;
}

}  // namespace velto::media
