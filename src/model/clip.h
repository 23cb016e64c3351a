#pragma once
// The clips of a timeline track. A clip is one of five kinds, told apart by its JSON key "type";
// each kind holds one of three records, and every record holds the shared ClipBase.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "model/keyframe.h"
#include "model/transform.h"

namespace velto::model {

class Reader;
struct Buffered;

// The keys every clip has, beside its record's own keys in the same JSON object.
struct ClipBase {
  std::string id;
  std::string asset_id;  // the media asset; for the nested-timeline kinds, the nested timeline's id
  std::string name;
  double in_point = 0.0;   // used part of the source, in frames at the project rate
  double out_point = 0.0;
  KeyframeMap keyframes;   // absent in JSON: empty
  std::int64_t group_id = 0;  // link group; 0: none

  bool operator==(const ClipBase&) const = default;
};

// Kinds "video" and "timelineVideo".
struct VideoClip {
  ClipBase base;
  std::int64_t start_frame = 0;  // timeline frame at which the clip begins
  double speed = 1.0;
  std::optional<Transform> transform;           // none: the engine's base transform
  std::optional<std::string> node_graph_id;     // the node graph giving the clip a shader effect

  bool operator==(const VideoClip&) const = default;
};

// Kinds "audio" and "timelineAudio".
struct AudioClip {
  ClipBase base;
  std::int64_t start_frame = 0;

  bool operator==(const AudioClip&) const = default;
};

// Kind "image".
struct ImageClip {
  ClipBase base;
  std::int64_t start_frame = 0;  // absent in JSON: 0
  std::optional<Transform> transform;
  std::optional<std::string> node_graph_id;

  bool operator==(const ImageClip&) const = default;
};

// The kind of a clip, its JSON "type" word's position. The nested-timeline kinds read the same
// records as video and audio; only the kind tells them apart.
enum class ClipKind : std::uint8_t { Video = 0, Audio = 1, Image = 2, TimelineVideo = 3, TimelineAudio = 4 };

inline constexpr std::array<std::string_view, 5> kClipKindWords{
    "video", "audio", "image", "timelineVideo", "timelineAudio"};

struct Clip {
  ClipKind kind = ClipKind::Video;
  // VideoClip for Video and TimelineVideo, AudioClip for Audio and TimelineAudio, ImageClip for Image.
  std::variant<VideoClip, AudioClip, ImageClip> record;

  bool operator==(const Clip&) const = default;
};

// The shared fields and the start frame of any clip.
const ClipBase& clip_base(const Clip& clip);
std::int64_t clip_start_frame(const Clip& clip);

// Reads a clip from a parsed value (an object with "type"). Error: the one reader message.
// Pure; any thread.
velto::Result<Clip> read_clip(const nlohmann::json& value);

// Reading-framework hooks (model/read.h).
bool read_value(const nlohmann::json& value, Clip& out, Reader& reader);
bool read_buffered(const Buffered& content, ClipBase& out, Reader& reader);
bool read_buffered(const Buffered& content, VideoClip& out, Reader& reader);
bool read_buffered(const Buffered& content, AudioClip& out, Reader& reader);
bool read_buffered(const Buffered& content, ImageClip& out, Reader& reader);

}  // namespace velto::model
