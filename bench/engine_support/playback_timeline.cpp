/*
 * Builds the playback benchmarks' timeline on a 1920 x 1080 canvas: one single-clip video track
 * per requested track, each clip using asset "track0".."track2" and ending at `frames`.
 */
#include "playback_timeline.h"

#include <string>

#include "model/clip.h"

namespace velto::bench {

model::Timeline playback_timeline(int tracks, std::int64_t frames, double fps) {
  model::Timeline timeline;
  timeline.fps = fps;
  timeline.width = 1920;
  timeline.height = 1080;
  const model::Transform placements[3] = {
      {0, 0, 1, 1, 0, 1}, {-480, -270, 0.5, 0.5, 0, 0.5}, {480, 270, 0.5, 0.5, 0, 0.5}};
  // More than three tracks are capped at three, the number of placements; zero or fewer gives a
  // timeline with no tracks.
  for (int i = 0; i < tracks && i < 3; ++i) {
    model::VideoClip clip;
    clip.base.id = "clip" + std::to_string(i);
    clip.base.asset_id = "track" + std::to_string(i);
    clip.base.out_point = static_cast<double>(frames);
    clip.transform = placements[i];
    timeline.video_track.push_back(
        model::TimelineTrack{"v" + std::to_string(i), "V", {model::Clip{model::ClipKind::Video, clip}}});
  }
  return timeline;
}

}  // namespace velto::bench
