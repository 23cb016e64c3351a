#pragma once
// Describes one candidate file: kind, duration, frame rate, picture size, audio presence and
// content hash. The duration is the span of the file's pictures and sound counted from the
// container's start, the decoders' time 0 (rework/video/media_span.h). Blocks; any thread.

#include <optional>
#include <string>

#include "model/probed_media.h"
#include "rework/import_paths/media_walk.h"

namespace velto::media {

struct Probe {
  std::optional<model::ProbedMedia> media;
  std::string diagnostic;  // a line for standard error, with its line break; empty when none
  std::string reason;      // why a file with a diagnostic gives no record, e.g. FFmpeg's error text
};

// No record when the file's metadata cannot be read (silently) or FFmpeg cannot open it
// ("import_paths: cannot open {path}: {reason}", e.g. "…: not a regular file" for a FIFO). A file
// that cannot be read for hashing still gives a record, with an empty hash. Writes nothing, so
// that probes running in parallel can have their lines written in walk order.
Probe probe_candidate(const Candidate& candidate);

// probe_candidate, its line written to standard error.
std::optional<model::ProbedMedia> probe_media(const Candidate& candidate);

}  // namespace velto::media
