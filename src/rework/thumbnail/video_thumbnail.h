#pragma once
// The video half of generate_thumbnail: one decoded frame scaled in one bilinear pass to fit in
// 320 x 320. Blocks; any thread.

#include <optional>
#include <string>

#include "base/result.h"
#include "model/thumbnail_result.h"

namespace velto::media {

Result<model::ThumbnailResult> video_thumbnail(const std::string& path,
                                               std::optional<double> at_seconds);

}  // namespace velto::media
