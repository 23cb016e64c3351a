#include "rework/engine/cache_warmer.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "rework/engine/clip_sources.h"
#include "rework/engine/timeline_eval.h"
#include "runtime/timer.h"

namespace velto::engine {

namespace {

constexpr auto kIdleWait = std::chrono::milliseconds(150);

bool carries_node_graph(const std::vector<ActiveClipEntry>& entries) {
  return std::any_of(entries.begin(), entries.end(),
                     [](const ActiveClipEntry& entry) { return clip_node_graph(*entry.clip).has_value(); });
}

}  // namespace

std::optional<WarmRegion> warm_region(bool loop_enabled, const std::optional<model::LoopRegion>& region,
                                      std::int64_t end) {
  if (!loop_enabled || !region) return std::nullopt;
  const std::int64_t lo = std::max<std::int64_t>(region->in_frame, 0);
  const std::int64_t hi = std::min(end, region->out_frame);
  if (lo >= hi) return std::nullopt;
  return WarmRegion{lo, hi};
}

std::optional<std::int64_t> next_uncached_frame(std::int64_t lo, std::int64_t hi, std::int64_t cursor,
                                                const std::function<bool(std::int64_t)>& is_cached) {
  cursor = std::clamp(cursor, lo, std::max(lo, hi));
  for (std::int64_t f = cursor; f < hi; ++f) {
    if (!is_cached(f)) return f;
  }
  for (std::int64_t f = lo; f < cursor; ++f) {
    if (!is_cached(f)) return f;
  }
  return std::nullopt;
}

asio::awaitable<void> warm_frame_cache(std::shared_ptr<EngineShared> shared, Generation generation) {
  const EngineSnapshot& snapshot = *generation.snapshot;
  if (snapshot.timelines.empty()) co_return;
  const model::Timeline& timeline = snapshot.timelines.front();
  const CacheCanvas canvas{std::max<std::uint32_t>(timeline.width, 1U), std::max<std::uint32_t>(timeline.height, 1U)};
  const std::uint64_t cost = std::uint64_t{canvas.width} * canvas.height * 4U;
  const std::int64_t end = timeline_end_frame(snapshot.timelines);
  const std::optional<WarmRegion> region = warm_region(generation.loop_enabled, generation.loop_region, end);
  EngineGpu& gpu = *shared->gpu;
  auto live = [&] { return shared->sequence.load() == generation.sequence; };

  std::int64_t cursor = saturating_add(shared->current_frame->load(), 1);
  // Region mode: the frames skipped for a node graph since the last composite. When a search finds
  // only those, the warmer waits instead of spinning over them.
  std::set<std::int64_t> skipped;
  while (live()) {
    if (region) {
      gpu.retain_cached_range(region->lo, region->hi);
      auto next = next_uncached_frame(region->lo, region->hi, cursor,
                                      [&](std::int64_t f) { return skipped.contains(f) || gpu.has_cached_frame(f); });
      if (!next) {
        skipped.clear();
        if (!co_await sleep_for(kIdleWait)) co_return;
        continue;
      }
      cursor = *next;
    } else {
      const std::int64_t playhead = shared->current_frame->load();
      gpu.evict_cached_before(playhead);
      if (cursor <= playhead) cursor = saturating_add(playhead, 1);
      // Frames still cached from an earlier generation are current (every push that changes
      // what a frame shows empties the cache), so they are not composited again: a restart such
      // as starting playback would otherwise decode them anew while they are being presented.
      while (cursor < end && gpu.has_cached_frame(cursor)) cursor = saturating_add(cursor, 1);
      if (cursor >= end) {
        if (!co_await sleep_for(kIdleWait)) co_return;
        continue;
      }
    }
    if (!gpu.cache_has_room(cost)) {
      if (!co_await sleep_for(kIdleWait)) co_return;
      continue;
    }

    const std::vector<ActiveClipEntry> entries = active_clips_at(timeline, cursor, generation.video_track_states);
    if (carries_node_graph(entries)) {
      if (region) skipped.insert(cursor);
      cursor = saturating_add(cursor, 1);
      continue;
    }
    std::vector<std::string> ids;
    for (const ActiveClipEntry& entry : entries) {
      if (co_await prepare_clip_sources(*shared, generation, entry, timeline.fps, canvas)) {
        ids.push_back(model::clip_base(*entry.clip).id);
      }
    }
    if (!live()) co_return;
    gpu.composite_into_cache(cursor, ids, canvas.width, canvas.height);
    skipped.clear();
    cursor = saturating_add(cursor, 1);
    // Give the worker (and with it the GPU) back between frames, so a frame loop that is due
    // runs before the next composite.
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  }
}

}  // namespace velto::engine
