#pragma once
// Collects the media files under a list of paths: files are taken by their extension, folders are
// walked depth first with their entries in path order. Unreadable paths are skipped with a line
// on standard error. Blocks; any thread.

#include <filesystem>
#include <string>
#include <vector>

#include "model/media_type.h"

namespace velto::media {

struct Candidate {
  std::filesystem::path path;
  model::MediaType kind = model::MediaType::Video;
};

// Walks one path (following links) and appends its media files to `out`. A folder that links back
// to one being walked is skipped, so link loops end.
void import_path(const std::filesystem::path& path, std::vector<Candidate>& out);

// import_path on each text of the list in order, all into one list. A file reached twice (named
// twice, or through overlapping folders) appears twice.
std::vector<Candidate> import_paths_all(const std::vector<std::string>& paths);

}  // namespace velto::media
