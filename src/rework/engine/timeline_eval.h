#pragma once
// Evaluating the first timeline at one frame: where it ends, which clips are active, in which
// order, and with which transform. Pure functions over the engine's snapshot; they keep no state
// and take no lock, so the frame loop and the push handlers call them freely.
//
// Lengths and ends use saturating signed 64-bit arithmetic: a clip whose length saturates (speed
// 0, huge source ranges) or whose start lies near the end of the range is never reached, and no
// sum overflows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/clip.h"
#include "model/frame_payload.h"
#include "model/keyframe.h"
#include "model/timeline.h"
#include "model/track_ui_state.h"
#include "model/transform.h"

namespace velto::engine {

// A clip active at a frame. Borrows the track id and the clip from the snapshot it was made
// from, which must outlive it.
struct ActiveClipEntry {
  const std::string* track_id = nullptr;
  const model::Clip* clip = nullptr;
  std::int64_t local_frame = 0;  // frame - startFrame, never negative
  model::Transform transform;
};

// Rounds halfway cases away from zero and saturates into the signed 64-bit range (NaN gives 0).
std::int64_t round_frames(double value) noexcept;
// a + b, saturating at the ends of the signed 64-bit range.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) noexcept;

// The clip's length in timeline frames: (out - in) / speed for the video kinds, out - in for the
// others, rounded and saturated.
std::int64_t clip_length(const model::Clip& clip) noexcept;
// The speed that scales the clip's source time: the video kinds' `speed`, 1 for the others.
double clip_speed(const model::Clip& clip) noexcept;
// The clip-local frame when the clip is active at `frame`.
std::optional<std::int64_t> active_local_frame(const model::Clip& clip, std::int64_t frame) noexcept;

// The end of the first timeline: the largest startFrame + max(length, 0) over its clips; 0
// without a timeline or without clips.
std::int64_t timeline_end_frame(const std::vector<model::Timeline>& timelines) noexcept;

// The first frame after `frame` at which a clip of `timeline` starts or ends, so that the
// set of active clips may change there; the end of the signed 64-bit range when none does.
std::int64_t next_clip_change(const model::Timeline& timeline, std::int64_t frame) noexcept;

// Whether some video track of the timeline is soloed in `states`.
bool any_video_solo(const model::Timeline& timeline, const model::VideoTrackUiStates& states);
bool track_visible(const model::VideoTrackUiStates& states, bool any_solo, const model::TimelineTrack& track);

// The value of a property's keyframes at a clip-local frame; none for an empty list.
std::optional<double> evaluate_keyframes(const model::KeyframeList& keyframes, std::int64_t local_frame);
// The entry for `clip` when it is active at `frame`.
std::optional<ActiveClipEntry> evaluate_clip_transform(const model::TimelineTrack& track, std::int64_t frame,
                                                       const model::Clip& clip);

// The active clips at `frame`: visible video tracks in order, then every audio track; within a
// track, the clips in list order.
std::vector<ActiveClipEntry> active_clips_at(const model::Timeline& timeline, std::int64_t frame,
                                             const model::VideoTrackUiStates& video_track_states);

std::vector<model::ActiveClip> build_active_clips(const std::vector<ActiveClipEntry>& entries);

}  // namespace velto::engine
