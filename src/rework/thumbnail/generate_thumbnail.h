#pragma once
// The thumbnail job behind the `generate_thumbnail` command. A file with a video stream (videos,
// still images, audio with a cover picture) gives one decoded frame fitted in 320 x 320; a file
// without one gives a 320 x 160 picture of its sound's waveform. Pixels are RGBA8, in base64.
//
// Blocks: run it on the blocking pool; calls may run in parallel (each owns its FFmpeg objects).

#include <optional>
#include <string>

#include "base/result.h"
#include "model/thumbnail_result.h"

namespace velto::media {

// at_seconds: the time of the frame, or the start of the waveform's span; without it a video
// gives the frame a tenth of the way into the file (frame 0 when the duration is unknown) and
// audio its whole sound. duration_seconds: the length of the waveform's span (only with
// at_seconds and when above 0); video ignores it.
//
// Errors (their texts reach the page): FFmpeg's description of its error code; the video
// decoder's errors, e.g. "reached end of stream before frame {}" past the end of a video;
// "no audio stream in file"; "audio stream has no known duration".
Result<model::ThumbnailResult> generate_thumbnail(const std::string& path,
                                                  std::optional<double> at_seconds,
                                                  std::optional<double> duration_seconds);

}  // namespace velto::media
