#pragma once
// The import on one thread: walks the paths, then probes each media file found, in walk order.
// Files that cannot be probed are left out (with a line on standard error where the reason is
// worth one); nothing makes it fail. Blocks. The `import_paths` command runs the same import with
// the probes spread over the blocking pool (parallel_import.h).

#include <string>
#include <vector>

#include "model/probed_media.h"

namespace velto::media {

std::vector<model::ProbedMedia> import_paths(const std::vector<std::string>& paths);

}  // namespace velto::media
