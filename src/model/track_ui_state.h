#pragma once
// The editor's per-track states that the engine consults while it plays, keyed by track id, as
// `update_video_track_ui_state` and `update_audio_track_ui_state` push them whole.

#include <string>
#include <unordered_map>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace velto::model {

class Reader;

struct VideoTrackUiState {
  bool visible = true;
  bool solo = false;

  bool operator==(const VideoTrackUiState&) const = default;
};

struct AudioTrackUiState {
  bool muted = false;
  bool solo = false;

  bool operator==(const AudioTrackUiState&) const = default;
};

// Track id (a TimelineTrack's "id") to its state; ids are not checked against the timelines.
using VideoTrackUiStates = std::unordered_map<std::string, VideoTrackUiState>;
using AudioTrackUiStates = std::unordered_map<std::string, AudioTrackUiState>;

// Read a state map from a parsed value (a JSON object; each state its object or [a, b] form).
// Error: the one reader message. Pure; any thread.
velto::Result<VideoTrackUiStates> read_video_track_ui_states(const nlohmann::json& value);
velto::Result<AudioTrackUiStates> read_audio_track_ui_states(const nlohmann::json& value);

// Reading-framework hooks (model/read.h).
bool read_value(const nlohmann::json& value, VideoTrackUiState& out, Reader& reader);
bool read_value(const nlohmann::json& value, AudioTrackUiState& out, Reader& reader);

}  // namespace velto::model
