/*
 * Evaluates a timeline at a frame: which clips are active, at which local frame, and with which
 * keyframed transform. Frame arithmetic saturates at the int64 limits instead of wrapping, and
 * active_local_frame treats a saturated value as off the timeline. active_clips_at filters video
 * tracks by solo and visibility, evaluates each clip through evaluate_clip_transform (keyframe
 * values laid over the base transform), and build_active_clips turns those entries into model
 * clips.
 */
#include "rework/engine/timeline_eval.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace velto::engine {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

template <class Record>
const Record* as(const model::Clip& clip) {
  return std::get_if<Record>(&clip.record);
}

// Only video and image clips carry a transform. Any other clip starts from a default Transform in
// evaluate_clip_transform.
std::optional<model::Transform> base_transform(const model::Clip& clip) {
  if (const auto* video = as<model::VideoClip>(clip)) return video->transform;
  if (const auto* image = as<model::ImageClip>(clip)) return image->transform;
  return std::nullopt;
}

// Maps progress m between two keyframes to the share of the value change applied. Hold gives 0, so
// the left value stays until the right keyframe's frame. EaseInOut with m = 0.25 gives 0.125, and
// with m = 0.75 gives 0.875.
double eased(model::KeyframeInterpolation interpolation, double m) {
  switch (interpolation) {
    case model::KeyframeInterpolation::Hold: return 0.0;
    case model::KeyframeInterpolation::Linear: return m;
    case model::KeyframeInterpolation::EaseIn: return m * m;
    case model::KeyframeInterpolation::EaseOut: return 1.0 - (1.0 - m) * (1.0 - m);
    case model::KeyframeInterpolation::EaseInOut:
      return m < 0.5 ? 2.0 * m * m : 1.0 - 0.5 * (2.0 - 2.0 * m) * (2.0 - 2.0 * m);
  }
  // Reached only for a value outside the listed enumerators, which is treated as linear.
  return m;
}

// a - b, saturating.
std::int64_t saturating_sub(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t out = 0;
  // Only a negative b can overflow upward, so the sign of b picks the limit.
  if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? kMax : kMin;
  return out;
}

}  // namespace

std::int64_t round_frames(double value) noexcept {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  // 2^63 is the first double above the int64 range, so it and anything larger clamp. -2^63 itself
  // converts exactly.
  if (rounded >= 9223372036854775808.0) return kMax;
  if (rounded < -9223372036854775808.0) return kMin;
  return static_cast<std::int64_t>(rounded);
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? kMax : kMin;
  return out;
}

double clip_speed(const model::Clip& clip) noexcept {
  if (const auto* video = as<model::VideoClip>(clip)) return video->speed;
  return 1.0;
}

std::int64_t clip_length(const model::Clip& clip) noexcept {
  const model::ClipBase& base = model::clip_base(clip);
  const double range = base.out_point - base.in_point;
  // A video clip's timeline length is its source range over its speed: in 0, out 100, speed 2
  // gives 50 frames. Zero speed with a nonzero range gives infinity, which clamps to kMax.
  if (as<model::VideoClip>(clip) != nullptr) return round_frames(range / clip_speed(clip));
  return round_frames(range);
}

std::optional<std::int64_t> active_local_frame(const model::Clip& clip, std::int64_t frame) noexcept {
  // For example, a clip starting at 10 evaluated at frame 25 has local frame 15, and is active
  // only if its length exceeds 15.
  const std::int64_t local = saturating_sub(frame, model::clip_start_frame(clip));
  const std::int64_t length = clip_length(clip);
  // A saturated difference or length is never an exact position on the timeline.
  if (local < 0 || local >= length || local == kMax || length == kMax) return std::nullopt;
  return local;
}

std::int64_t timeline_end_frame(const std::vector<model::Timeline>& timelines) noexcept {
  if (timelines.empty()) return 0;
  const model::Timeline& timeline = timelines.front();
  std::optional<std::int64_t> end;
  for (const auto* tracks : {&timeline.video_track, &timeline.audio_track}) {
    for (const model::TimelineTrack& track : *tracks) {
      for (const model::Clip& clip : track.clips) {
        // A negative length counts as zero, so such a clip ends at its start. The result is the
        // latest end over both track kinds of the front timeline, or 0 with no clips.
        const std::int64_t clip_end =
            saturating_add(model::clip_start_frame(clip), std::max<std::int64_t>(clip_length(clip), 0));
        end = end ? std::max(*end, clip_end) : clip_end;
      }
    }
  }
  return end.value_or(0);
}

std::int64_t next_clip_change(const model::Timeline& timeline, std::int64_t frame) noexcept {
  // Finds the nearest clip start or end strictly after `frame`; kMax means nothing changes later.
  std::int64_t next = kMax;
  for (const auto* tracks : {&timeline.video_track, &timeline.audio_track}) {
    for (const model::TimelineTrack& track : *tracks) {
      for (const model::Clip& clip : track.clips) {
        const std::int64_t start = model::clip_start_frame(clip);
        const std::int64_t end = saturating_add(start, std::max<std::int64_t>(clip_length(clip), 0));
        for (const std::int64_t edge : {start, end}) {
          if (edge > frame) next = std::min(next, edge);
        }
      }
    }
  }
  return next;
}

bool any_video_solo(const model::Timeline& timeline, const model::VideoTrackUiStates& states) {
  if (states.empty()) return false;
  return std::any_of(timeline.video_track.begin(), timeline.video_track.end(), [&](const model::TimelineTrack& track) {
    auto found = states.find(track.id);
    return found != states.end() && found->second.solo;
  });
}

// While any track is solo, only solo tracks show. Otherwise a track with no state entry is visible
// by default.
bool track_visible(const model::VideoTrackUiStates& states, bool any_solo, const model::TimelineTrack& track) {
  auto found = states.find(track.id);
  if (any_solo) return found != states.end() && found->second.solo;
  return found == states.end() || found->second.visible;
}

std::optional<double> evaluate_keyframes(const model::KeyframeList& keyframes, std::int64_t t) {
  if (keyframes.empty()) return std::nullopt;
  // References are stable-sorted by frame, so keyframes sharing a frame keep their list order and
  // the list itself is untouched.
  std::vector<std::reference_wrapper<const model::Keyframe>> sorted(keyframes.begin(), keyframes.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const model::Keyframe& a, const model::Keyframe& b) { return a.frame < b.frame; });
  const model::Keyframe& first = sorted.front();
  const model::Keyframe& last = sorted.back();
  if (t <= first.frame) return first.value;
  if (t >= last.frame) return last.value;
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
    const model::Keyframe& left = sorted[i];
    const model::Keyframe& right = sorted[i + 1];
    // Finds the pair with left < t <= right; a pair of equal frames never matches. For keys (0,
    // value 0, Linear) and (10, value 100), t = 5 gives m = 0.5 and value 50.
    if (!(left.frame < t && t <= right.frame)) continue;
    if (t == right.frame) return right.value;
    const double m = static_cast<double>(saturating_sub(t, left.frame)) /
                     static_cast<double>(saturating_sub(right.frame, left.frame));
    return left.value + (right.value - left.value) * eased(left.interpolation, m);
  }
  return last.value;  // not reached: first.frame < t < last.frame always falls in some pair
}

std::optional<ActiveClipEntry> evaluate_clip_transform(const model::TimelineTrack& track, std::int64_t frame,
                                                       const model::Clip& clip) {
  const auto local = active_local_frame(clip, frame);
  if (!local) return std::nullopt;
  model::Transform transform = base_transform(clip).value_or(model::Transform{});
  const model::KeyframeMap& keyframes = model::clip_base(clip).keyframes;
  if (!keyframes.empty()) {
    // Keyframe keys are matched to Transform fields by these names. Keys not listed here leave the
    // transform alone.
    const struct {
      const char* key;
      double model::Transform::*field;
    } properties[] = {
        {"x", &model::Transform::x},           {"y", &model::Transform::y},
        {"scaleX", &model::Transform::scale_x}, {"scaleY", &model::Transform::scale_y},
        {"rotation", &model::Transform::rotation}, {"opacity", &model::Transform::opacity},
    };
    for (const auto& property : properties) {
      auto found = keyframes.find(property.key);
      if (found == keyframes.end()) continue;
      if (auto value = evaluate_keyframes(found->second, *local)) transform.*property.field = *value;
    }
  }
  // The entry points into the track and clip, so it is usable only while the timeline it came from
  // lives.
  return ActiveClipEntry{&track.id, &clip, *local, transform};
}

std::vector<ActiveClipEntry> active_clips_at(const model::Timeline& timeline, std::int64_t frame,
                                             const model::VideoTrackUiStates& video_track_states) {
  std::vector<ActiveClipEntry> entries;
  const bool any_solo = any_video_solo(timeline, video_track_states);
  for (const model::TimelineTrack& track : timeline.video_track) {
    if (!track_visible(video_track_states, any_solo, track)) continue;
    for (const model::Clip& clip : track.clips) {
      if (auto entry = evaluate_clip_transform(track, frame, clip)) entries.push_back(*entry);
    }
  }
  // Audio tracks are not filtered by the video track states.
  for (const model::TimelineTrack& track : timeline.audio_track) {
    for (const model::Clip& clip : track.clips) {
      if (auto entry = evaluate_clip_transform(track, frame, clip)) entries.push_back(*entry);
    }
  }
  return entries;
}

std::vector<model::ActiveClip> build_active_clips(const std::vector<ActiveClipEntry>& entries) {
  std::vector<model::ActiveClip> clips;
  clips.reserve(entries.size());
  for (const ActiveClipEntry& entry : entries) {
    const model::KeyframeMap& keyframes = model::clip_base(*entry.clip).keyframes;
    // A clip counts as animated only if some property has at least one keyframe; an empty list
    // under a key does not count.
    const bool animated = std::any_of(keyframes.begin(), keyframes.end(),
                                      [](const auto& property) { return !property.second.empty(); });
    clips.push_back(model::ActiveClip{model::clip_base(*entry.clip).id, entry.transform, animated});
  }
  return clips;
}

}  // namespace velto::engine
