#pragma once
// The frame loop: one task per generation. It renders the start frame and emits `frame-ready`;
// when playing it then advances one frame per tick of the first timeline's rate (scheduled from
// the previous deadline, so slow renders are caught up with back-to-back ticks and no frame is
// skipped), loops or stops at the end, keeps the audio sources in step, and stores the playhead
// (with the clock) in the same act as each frame's drawing. While a frame is read back and handed
// over, the next one's clips are decoded and uploaded. A playing generation that starts from the
// frame an earlier one drew last keeps that one's clock (EngineShared::clock) and sound
// (EngineShared::sound): it does not draw that frame again (it reports it when the earlier one
// could not), its first tick is the one already due, and the pumps of unchanged clips play on.
// Everything the loop does that a newer generation must not see from it (uploads, drawing, the
// playhead, the playing flag, frame-ready) is an act under the generation lock.
// Seeks that come while a generation is on its way to its first frame (paused, or starting to play
// from a frame of its own) are handed to it (EngineShared::seeking_loop): it finishes and shows
// the picture under way, then goes to the latest frame sought. A generation that starts afresh
// first draws and reports the picture an earlier one began preparing and could not draw because
// the playhead jumped (EngineShared::unshown_picture), then its own frame. So while a drag's seeks
// come faster than pictures decode, a picture is shown each time one is ready.

#include <cstdint>
#include <optional>
#include <vector>

#include <asio/awaitable.hpp>

#include "model/frame_payload.h"
#include "model/loop_region.h"
#include "rework/engine/clip_sources.h"
#include "rework/engine/engine_state.h"
#include "runtime/timer.h"

namespace velto::engine {

// The end that playback stops or wraps at: the timeline's end, or the loop region's outFrame when
// looping with a region and that is earlier.
std::int64_t playback_end(std::int64_t timeline_end, bool loop_enabled, const std::optional<model::LoopRegion>& region);

// One tick's step from `current`: the next frame to draw, and whether playback wraps to it (a
// loop) or stops (none).
struct TickStep {
  std::int64_t frame = 0;
  bool wrapped = false;
};
std::optional<TickStep> next_tick(std::int64_t current, std::int64_t end, bool loop_enabled,
                                  const std::optional<model::LoopRegion>& region);

// The length of one tick in seconds: 1 / (max(speed, 0.0001) × max(fps, 1)); NaN speed counts as
// 0.0001, NaN fps as 1.
double tick_seconds(double speed, double fps);

// Whether the playing frame loop may keep a picture it draws in a new texture of the GPU frame
// cache (a copy on the GPU, KeepDrawn): always in a loop region, whose frames each pass shows
// again; otherwise, for a seek back into the stretch just played, only when at least `share` of a
// tick's period (`period_seconds`) is left before the next tick is due (`seconds_left`, negative
// when it is past), so that the fresh memory takes only time the loop has spare and linear
// playback never plays slower for it (EngineShared::keep_spare_share). Without it the picture is
// kept only in a frame the cache let go (KeepDrawn::into_spare_only).
bool keeps_drawn_picture(bool fills_region, double seconds_left, double period_seconds, double share);

// The first timeline's fps, 30 without a timeline.
double timeline_fps(const EngineSnapshot& snapshot);

// A plain clip of a later frame whose decode has started, with the drawn state it is for.
struct AheadClip {
  ActiveClipEntry entry;
  DrawnState state;
  PendingClip pending;
};

// A playing frame's progress, stored in the act that draws the frame: the playhead, and the clock
// whose tick after that frame is due at `next_tick` (when given).
struct PlayheadMark {
  std::optional<Clock::time_point> next_tick;
};

// Renders frame F: evaluates the first timeline, prepares the clips that changed since they were
// last drawn (the plain clips' decodes all started before any is awaited), and draws the list,
// unless the generation moved on. With `next` and `ahead`, the decodes of frame `next`'s clips
// (start_ahead) are started just before the drawing, into `*ahead`. With `mark`, the act that
// draws F also stores it as the playhead (and the clock): a restart from then on goes on after F
// instead of preparing it again. The drawing is queued: the caller waits for the
// hand-over (EngineGpu::wait_presented) before it tells anyone the frame is shown. With
// `first_picture` (a generation's first frame), F becomes the unshown picture once its decodes
// have started (EngineShared::unshown_picture). Returns the active clips.
asio::awaitable<std::vector<model::ActiveClip>> render_frame(EngineShared& shared, const Generation& generation,
                                                             std::int64_t frame,
                                                             std::optional<std::int64_t> next = std::nullopt,
                                                             std::vector<AheadClip>* ahead = nullptr,
                                                             std::optional<PlayheadMark> mark = std::nullopt,
                                                             bool first_picture = false);

// Starts the decodes of the plain clips of `frame` whose pictures differ from those their visuals
// hold; only clips whose decoders are open, and none for a frame the GPU cache holds. A frame it
// does not hold tells the cache warmer that the loop has overtaken it (LoopPace::warmer_aside).
// Nothing is reported here.
asio::awaitable<std::vector<AheadClip>> start_ahead(EngineShared& shared, const Generation& generation,
                                                     std::int64_t frame);
// Uploads the started clips and records their new drawn states, so that drawing their frame later
// needs no decode.
asio::awaitable<void> finish_ahead(EngineShared& shared, const Generation& generation, std::vector<AheadClip> clips);

// The task body; ends after the first frame when not playing, after the final frame at a stop,
// or when aborted.
asio::awaitable<void> frame_loop(std::shared_ptr<EngineShared> shared, Generation generation);

}  // namespace velto::engine
