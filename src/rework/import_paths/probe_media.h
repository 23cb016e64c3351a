#pragma once
// Describes one candidate file: kind, duration, frame rate, picture size, audio presence and
// content hash. Blocks; any thread.

#include <optional>

#include "model/probed_media.h"
#include "rework/import_paths/media_walk.h"

namespace velto::media {

// Nothing when the file's metadata cannot be read (silently) or FFmpeg cannot open it (with
// "import_paths: cannot open {path}: {error}" on standard error). A file that cannot be read for
// hashing still gives a record, with an empty hash.
std::optional<model::ProbedMedia> probe_media(const Candidate& candidate);

}  // namespace velto::media
