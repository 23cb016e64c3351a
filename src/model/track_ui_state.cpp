/*
 * Reads the editor's per-track UI states. Each state type has a two-key record of required
 * booleans. read_value hands an object to read_record with that record. The two map readers go
 * through read_as, which reads each entry's value with the matching hook.
 */
#include "model/track_ui_state.h"

#include "model/read.h"

namespace velto::model {
namespace {

// Both keys are required, so the struct's defaults (visible true, solo false) never fill a missing
// key.
constinit const auto kVideoTrackUiStateRecord = record<VideoTrackUiState>(
    "VideoTrackUiState",
    required("visible", &VideoTrackUiState::visible),
    required("solo", &VideoTrackUiState::solo));

// Audio states pair "muted" with "solo", and both are required just as in the video record.
constinit const auto kAudioTrackUiStateRecord = record<AudioTrackUiState>(
    "AudioTrackUiState",
    required("muted", &AudioTrackUiState::muted),
    required("solo", &AudioTrackUiState::solo));

}  // namespace

bool read_value(const Json& value, VideoTrackUiState& out, Reader& reader) {
  return read_record(value, out, reader, kVideoTrackUiStateRecord);
}

bool read_value(const Json& value, AudioTrackUiState& out, Reader& reader) {
  return read_record(value, out, reader, kAudioTrackUiStateRecord);
}

// Track ids are taken as given and never checked against the timelines, so a map naming unknown
// tracks still reads.
velto::Result<VideoTrackUiStates> read_video_track_ui_states(const Json& value) {
  return read_as<VideoTrackUiStates>(value);
}

velto::Result<AudioTrackUiStates> read_audio_track_ui_states(const Json& value) {
  return read_as<AudioTrackUiStates>(value);
}

}  // namespace velto::model
