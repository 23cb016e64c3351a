#pragma once
// The cache warmer: the second task of each engine generation. It composites frames of the first
// timeline into the GPU frame cache ahead of the playhead (or around the loop region), within the
// cache's budget, so that the frame loop can present them without decoding. Outside a loop region
// the frames behind the playhead (those just played, which the frame loop also keeps as it draws
// them when it has time to spare) keep half the budget against the frames ahead, those played
// longest ago going first; in a region, only the region's frames stay. Frames in which a
// video or image clip carries a node graph are never cached: the frame loop draws those with
// their effect. Nor are frames with a clip whose file could not be opened: the frame loop tries
// the file again at each of them, and shows the clip as soon as it opens.
//
// It never holds up the frame loop: it runs as its own task and starts only once its generation's
// frame loop has shown its first frame (so a seek's frame decodes first, on decoders left where it
// needs them). While the loop plays, the warmer works only in the time the loop leaves: it starts
// a frame's decodes and its composite only while the loop waits for its next tick (the composite
// only when that tick is further away than a composite takes), and none while the loop is behind
// (EngineShared::LoopPace). Frames are composited at the size the preview shows them
// (EngineGpu::cached_frame_cost), not at the canvas's. The clips of a frame decode in parallel on blocking jobs, and the next frame's
// decodes start while this frame converts, uploads and composites. Uploads take no render lock;
// a composite takes it only to record and submit, and with two composites still on the GPU it
// first waits for the older, so a frame the frame loop draws meanwhile queues behind little.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <asio/awaitable.hpp>

#include "rework/engine/engine_state.h"

namespace velto::engine {

// The frames the warmer keeps: [lo, hi) of the loop region cut to [0, end) when looping over a
// region that is not empty after the cut; none otherwise (the warmer then works ahead of the
// playhead up to the end).
struct WarmRegion {
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  bool operator==(const WarmRegion&) const = default;
};
std::optional<WarmRegion> warm_region(bool loop_enabled, const std::optional<model::LoopRegion>& region,
                                      std::int64_t end);
// Whether the generation's warmer fills a loop region (warm_region of its loop settings and the
// first timeline's end), whose frames playback shows again and again. restart_engine keeps the
// answer in Generation::fills_region.
bool fills_a_region(const Generation& generation);

// Frames the warmer passes over in region mode (a clip with a node graph, or one whose file could
// not be opened, is active there), as disjoint half-open spans: one for each run of such frames
// between two clip edges, however long.
class SkippedSpans {
 public:
  // Records [from, to); spans that touch or overlap are merged.
  void add(std::int64_t from, std::int64_t to);
  // The end of the span that holds `frame`; `frame` itself when none does.
  std::int64_t past(std::int64_t frame) const;
  std::size_t size() const noexcept { return spans_.size(); }

 private:
  std::map<std::int64_t, std::int64_t> spans_;  // start to end
};

// The first frame of [cursor, hi) that is neither in `skipped` nor accepted by `is_cached`, else
// the first such frame of [lo, cursor), the cursor first clamped into [lo, hi]. None when every
// frame of the region is cached or skipped. Skipped spans are stepped over whole.
std::optional<std::int64_t> next_uncached_frame(std::int64_t lo, std::int64_t hi, std::int64_t cursor,
                                                const std::function<bool(std::int64_t)>& is_cached,
                                                const SkippedSpans& skipped = SkippedSpans{});

// The task body; ends when the generation's sequence number moves on (or at once without a
// timeline).
asio::awaitable<void> warm_frame_cache(std::shared_ptr<EngineShared> shared, Generation generation);

}  // namespace velto::engine
