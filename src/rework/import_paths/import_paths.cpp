/*
 * Walks every path, then probes each candidate in walk order and keeps only those that yield a
 * record; probe_media writes each diagnostic itself.
 */
#include "rework/import_paths/import_paths.h"

#include "rework/import_paths/media_walk.h"
#include "rework/import_paths/probe_media.h"

namespace velto::media {

std::vector<model::ProbedMedia> import_paths(const std::vector<std::string>& paths) {
  std::vector<model::ProbedMedia> out;
  for (const Candidate& candidate : import_paths_all(paths)) {
    if (std::optional<model::ProbedMedia> media = probe_media(candidate)) {
      out.push_back(std::move(*media));
    }
  }
  return out;
}

}  // namespace velto::media
