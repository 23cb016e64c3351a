#include "rework/import_paths/parallel_import.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <thread>
#include <utility>

#include "rework/import_paths/media_walk.h"
#include "rework/import_paths/probe_media.h"

namespace velto::media {

asio::awaitable<Result<model::ImportOutcome>> import_paths_in_parallel(
    Runtime& runtime, std::vector<std::string> paths) {
  auto walk = [paths = std::move(paths)] { return import_paths_all(paths); };
  Result<std::vector<Candidate>> walked = co_await runtime.run_blocking(std::move(walk));
  if (!walked) co_return std::move(walked).take_error();
  const std::vector<Candidate>& candidates = *walked;

  // Probes are queued a window at a time and taken back in walk order: enough of them to keep
  // every pool thread busy while the oldest is awaited, few enough that a job queued meanwhile by
  // another command waits behind a handful of probes, not behind the whole folder.
  const std::size_t window = 2 * std::max(2u, std::thread::hardware_concurrency());
  std::deque<asio::awaitable<Result<Probe>>> queued;
  std::size_t next = 0;
  auto queue_next = [&] {
    auto probe = [candidate = candidates[next++]] { return probe_candidate(candidate); };
    queued.push_back(runtime.run_blocking(std::move(probe)));
  };
  while (next < candidates.size() && queued.size() < window) queue_next();

  model::ImportOutcome out;
  out.media.reserve(candidates.size());
  for (std::size_t index = 0; !queued.empty(); ++index) {
    Result<Probe> probed = co_await std::move(queued.front());
    queued.pop_front();
    if (!probed) co_return std::move(probed).take_error();
    if (next < candidates.size()) queue_next();
    std::fputs(probed->diagnostic.c_str(), stderr);
    if (probed->media) {
      out.media.push_back(std::move(*probed->media));
    } else if (!probed->reason.empty()) {
      out.skipped.push_back({candidates[index].path.native(), std::move(probed->reason)});
    }
  }
  co_return out;
}

}  // namespace velto::media
