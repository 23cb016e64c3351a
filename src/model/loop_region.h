#pragma once
// The timeline region that looping playback repeats, as `set_loop_region` pushes it.

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace velto::model {

class Reader;

struct LoopRegion {
  std::int64_t in_frame = 0;   // first frame of the loop
  std::int64_t out_frame = 0;  // exclusive end: playback wraps back here. Not checked against in_frame.

  bool operator==(const LoopRegion&) const = default;
};

// Reads a region from a parsed value that is neither absent nor null (object or [in, out] form).
// Error: the one reader message. Pure; any thread.
velto::Result<LoopRegion> read_loop_region(const nlohmann::json& value);

// Reading-framework hook (model/read.h).
bool read_value(const nlohmann::json& value, LoopRegion& out, Reader& reader);

}  // namespace velto::model
