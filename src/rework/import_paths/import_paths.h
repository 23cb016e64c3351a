#pragma once
// The import job behind the `import_paths` command: walks the paths, then probes each media file
// found, in walk order. Files that cannot be probed are left out (with a line on standard error
// where the reason is worth one); nothing makes the job fail. Blocks: run it on the blocking pool.

#include <string>
#include <vector>

#include "model/probed_media.h"

namespace velto::media {

std::vector<model::ProbedMedia> import_paths(const std::vector<std::string>& paths);

}  // namespace velto::media
