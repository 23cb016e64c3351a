#pragma once
// The audio half of generate_thumbnail: the waveform picture of the best audio stream over the
// whole sound or over [at, at + duration). Blocks; any thread.

#include <optional>
#include <string>

#include "base/result.h"
#include "model/thumbnail_result.h"

namespace velto::media {

Result<model::ThumbnailResult> audio_thumbnail(const std::string& path,
                                               std::optional<double> at_seconds,
                                               std::optional<double> duration_seconds);

}  // namespace velto::media
