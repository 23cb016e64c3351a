#pragma once
// Timelines as `update_timelines` pushes them: each holds its audio and video tracks, each track
// its clips, all in JSON order. The engine plays the first timeline of the list.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "model/clip.h"

namespace velto::model {

class Reader;

struct TimelineTrack {
  std::string id;  // the key of the track UI state maps
  std::string name;
  std::vector<Clip> clips;

  bool operator==(const TimelineTrack&) const = default;
};

struct Timeline {
  std::string id;  // a nested-timeline clip names it in its asset id
  std::string name;
  std::vector<TimelineTrack> audio_track;
  std::vector<TimelineTrack> video_track;
  double fps = 0.0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const Timeline&) const = default;
};

// Reads one timeline from a parsed value (object form or the array of its seven values).
// Error: the one reader message. Pure; any thread.
velto::Result<Timeline> read_timeline(const nlohmann::json& value);

// Reading-framework hooks (model/read.h).
bool read_value(const nlohmann::json& value, TimelineTrack& out, Reader& reader);
bool read_value(const nlohmann::json& value, Timeline& out, Reader& reader);

}  // namespace velto::model
