/*
 * Opens the file once only to ask whether it has a video stream, then passes the path to the video
 * or the audio half, and each half opens the file again.
 */
#include "rework/thumbnail/generate_thumbnail.h"

#include "rework/thumbnail/audio_thumbnail.h"
#include "rework/thumbnail/video_thumbnail.h"
#include "rework/video/ffmpeg_error.h"
#include "rework/video/ffmpeg_handles.h"

namespace velto::media {

Result<model::ThumbnailResult> generate_thumbnail(const std::string& path,
                                                  std::optional<double> at_seconds,
                                                  std::optional<double> duration_seconds) {
  bool has_video = false;
  {
    int code = 0;
    FormatPtr input = open_input(path, &code);
    if (!input) return ffmpeg_error(code);
    has_video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) >= 0;
  }
  if (has_video) return video_thumbnail(path, at_seconds);
  return audio_thumbnail(path, at_seconds, duration_seconds);
}

}  // namespace velto::media
