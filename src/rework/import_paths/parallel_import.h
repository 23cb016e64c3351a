#pragma once
// The import behind the `import_paths` command, with the probes spread over the blocking pool:
// the walk runs as one blocking job, then each media file found is probed and hashed as a job of
// its own, a bounded number at a time so that other blocking work (thumbnails, compiles) still
// gets its turn. The answer and the standard-error lines come in walk order, as import_paths
// (import_paths.h) gives them on one thread; so do the files that could not be opened, listed
// beside the records, each with the reason its standard-error line gives.

#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/result.h"
#include "model/probed_media.h"
#include "runtime/runtime.h"

namespace velto::media {

// Inside a runtime task. Failure: the description of a job that did not complete (an exception
// that escaped it, the pool shut down, the waiting task aborted).
asio::awaitable<Result<model::ImportOutcome>> import_paths_in_parallel(
    Runtime& runtime, std::vector<std::string> paths);

}  // namespace velto::media
