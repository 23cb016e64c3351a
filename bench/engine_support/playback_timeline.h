#pragma once
// The timeline the playback benchmarks play: 1-3 tracks of 1080p clips, assets "track0".."track2".

#include <cstdint>

#include "model/timeline.h"

namespace velto::bench {

// The first track fills the canvas, drawn furthest back; the others sit in the top-left and
// bottom-right quarters at half opacity, as melt's rectangles "0 0 960 540 0.5" and
// "960 540 960 540 0.5". Each clip lasts `frames` frames at `fps`.
model::Timeline playback_timeline(int tracks, std::int64_t frames, double fps);

}  // namespace velto::bench
