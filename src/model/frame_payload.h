#pragma once
// The payload of the `frame-ready` event: the clips on screen at the frame just rendered and the
// playback state. Filled by the frame loop, written by serialize_frame_payload (result_writers.h).

#include <cstdint>
#include <string>
#include <unordered_map>

#include "model/transform.h"

namespace velto::model {

struct PlaybackState {
  std::int64_t current_frame = 0;  // "currentFrame"
  bool is_playing = false;         // "isPlaying"
  bool loop = false;
  double volume = 1.0;
  double speed = 1.0;

  bool operator==(const PlaybackState&) const = default;
};

struct ActiveClip {
  std::string clip_id;  // "clipId": the same text as the key under which the record stands
  Transform transform;  // with the clip's keyframes applied
  bool is_animated = false;  // "isAnimated"

  bool operator==(const ActiveClip&) const = default;
};

struct FramePayload {
  // One entry per active, visible clip, keyed by clip id (a later clip with the same id replaces
  // the earlier one). Written as a JSON object in the map's own order.
  std::unordered_map<std::string, ActiveClip> active_clips;  // "activeClips"
  PlaybackState playback;
  std::uint64_t sequence = 0;  // the engine's restart generation

  bool operator==(const FramePayload&) const = default;
};

}  // namespace velto::model
