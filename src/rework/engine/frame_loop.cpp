#include "rework/engine/frame_loop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "model/result_writers.h"
#include "rework/engine/clip_sources.h"
#include "rework/engine/timeline_eval.h"
#include "runtime/timer.h"

namespace velto::engine {

namespace {

constexpr const char* kFrameReadyEvent = "frame-ready";

DrawnState drawn_state_of(const ActiveClipEntry& entry, const EngineSnapshot& snapshot) {
  const model::Clip& clip = *entry.clip;
  DrawnState state{model::clip_base(clip).asset_id, entry.local_frame, entry.transform, clip_node_graph(clip), {},
                   model::clip_start_frame(clip)};
  if (state.node_graph_id) {
    if (const model::NodeGraph* graph = find_node_graph(snapshot.node_graphs, *state.node_graph_id)) {
      state.graph_digest = graph_drawn_digest(*graph);
    }
  }
  return state;
}

void emit_frame(EngineShared& shared, const Generation& generation, std::vector<model::ActiveClip> clips,
                std::int64_t frame, bool playing) {
  model::FramePayload payload;
  for (model::ActiveClip& clip : clips) {
    std::string id = clip.clip_id;
    payload.active_clips.insert_or_assign(std::move(id), std::move(clip));
  }
  payload.playback = model::PlaybackState{frame, playing, generation.loop_enabled, generation.volume, generation.speed};
  payload.sequence = generation.sequence;
  shared.events.emit(kFrameReadyEvent, model::serialize_frame_payload(payload));
}

void sync_audio(EngineShared& shared, const Generation& generation, AudioSources& sources, std::int64_t frame,
                double fps) {
  const EngineSnapshot& snapshot = *generation.snapshot;
  shared.audio->sync(sources, AudioSyncRequest{snapshot.assets, snapshot.timelines, generation.audio_track_states,
                                               frame, generation.volume, fps, shared.current_frame});
}

}  // namespace

std::int64_t playback_end(std::int64_t timeline_end, bool loop_enabled, const std::optional<model::LoopRegion>& region) {
  if (loop_enabled && region) return std::min(timeline_end, region->out_frame);
  return timeline_end;
}

std::optional<TickStep> next_tick(std::int64_t current, std::int64_t end, bool loop_enabled,
                                  const std::optional<model::LoopRegion>& region) {
  const std::int64_t next = saturating_add(current, 1);
  if (end != 0 && next < end) return TickStep{next, false};
  if (end <= 0 || !loop_enabled) return std::nullopt;
  const bool from_region = region && region->in_frame > 0 && region->in_frame < end;
  return TickStep{from_region ? region->in_frame : 0, true};
}

double tick_seconds(double speed, double fps) {
  const double s = std::isnan(speed) ? 0.0001 : std::max(speed, 0.0001);
  const double f = std::isnan(fps) ? 1.0 : std::max(fps, 1.0);
  return 1.0 / (s * f);
}

double timeline_fps(const EngineSnapshot& snapshot) {
  return snapshot.timelines.empty() ? 30.0 : snapshot.timelines.front().fps;
}

asio::awaitable<std::vector<model::ActiveClip>> render_frame(EngineShared& shared, const Generation& generation,
                                                             std::int64_t frame, std::optional<std::int64_t> next,
                                                             std::vector<AheadClip>* ahead) {
  const EngineSnapshot& snapshot = *generation.snapshot;
  if (snapshot.timelines.empty()) {
    shared.gpu->set_active_clips({});
    co_return std::vector<model::ActiveClip>{};
  }
  const model::Timeline& timeline = snapshot.timelines.front();
  const std::vector<ActiveClipEntry> entries = active_clips_at(timeline, frame, generation.video_track_states);
  std::vector<model::ActiveClip> result = build_active_clips(entries);
  if (shared.sequence.load() != generation.sequence) co_return result;
  // A frame the cache warmer composited is presented as it is: no decode, no upload, the draw
  // list left alone.
  if (shared.gpu->present_cached_frame(frame)) co_return result;

  // First every plain clip's decode is started, so that the tracks decode side by side; then each
  // clip is made ready in drawing order.
  struct Step {
    const ActiveClipEntry* entry = nullptr;
    std::string id;
    DrawnState state;
    bool unchanged = false;
    std::optional<PendingClip> pending;
  };
  std::vector<Step> steps;
  for (const ActiveClipEntry& entry : entries) {
    Step step;
    step.entry = &entry;
    step.id = model::clip_base(*entry.clip).id;
    step.state = drawn_state_of(entry, snapshot);
    {
      std::lock_guard lock(shared.drawn_clips.mutex);
      auto found = shared.drawn_clips.clips.find(step.id);
      step.unchanged = found != shared.drawn_clips.clips.end() && found->second == step.state;
    }
    // A visual dropped outside the engine (the media preview, a rejected upload) is prepared again.
    step.unchanged = step.unchanged && shared.gpu->has_visual(step.id);
    if (!step.unchanged && is_plain_clip(*entry.clip)) {
      step.pending = co_await start_plain_clip(shared, generation, entry, timeline.fps);
    }
    steps.push_back(std::move(step));
  }

  std::vector<std::string> draw_list;
  for (Step& step : steps) {
    if (step.unchanged) {
      draw_list.push_back(step.id);
      continue;
    }
    bool ready = false;
    if (step.pending) {
      ready = co_await finish_plain_clip(shared, generation, *step.entry, std::move(*step.pending));
    } else if (!is_plain_clip(*step.entry->clip)) {
      ready = co_await prepare_clip_sources(shared, generation, *step.entry, timeline.fps);
    }
    if (ready) {
      draw_list.push_back(step.id);
      std::lock_guard lock(shared.drawn_clips.mutex);
      shared.drawn_clips.clips.insert_or_assign(step.id, std::move(step.state));
    }
  }
  if (shared.sequence.load() != generation.sequence) co_return result;
  {
    const std::set<std::string> drawn(draw_list.begin(), draw_list.end());
    std::lock_guard lock(shared.drawn_clips.mutex);
    std::erase_if(shared.drawn_clips.clips, [&](const auto& clip) { return !drawn.contains(clip.first); });
  }
  if (next && ahead != nullptr) *ahead = co_await start_ahead(shared, generation, *next);
  const auto started = std::chrono::steady_clock::now();
  shared.gpu->set_active_clips(std::move(draw_list));
  StageTotals::add(shared.stage_totals.draw_ns, started);
  co_return result;
}

asio::awaitable<std::vector<AheadClip>> start_ahead(EngineShared& shared, const Generation& generation,
                                                     std::int64_t frame) {
  std::vector<AheadClip> started;
  const EngineSnapshot& snapshot = *generation.snapshot;
  if (snapshot.timelines.empty() || shared.sequence.load() != generation.sequence) co_return started;
  // A frame the cache warmer has composited is presented without its clips.
  if (shared.gpu->has_cached_frame(frame)) co_return started;
  const model::Timeline& timeline = snapshot.timelines.front();
  for (const ActiveClipEntry& entry : active_clips_at(timeline, frame, generation.video_track_states)) {
    if (!is_plain_clip(*entry.clip)) continue;
    // Only clips whose decoder is open already: a clip that cannot be served is reported once,
    // by the frame that shows it.
    const model::MediaAsset* asset = find_asset(snapshot.assets, model::clip_base(*entry.clip).asset_id);
    if (asset == nullptr || !asset->path) continue;
    {
      std::lock_guard lock(shared.decoders.mutex);
      if (!shared.decoders.entries.contains(DecoderKey{*entry.track_id, asset->id})) continue;
    }
    DrawnState state = drawn_state_of(entry, snapshot);
    {
      std::lock_guard lock(shared.drawn_clips.mutex);
      auto found = shared.drawn_clips.clips.find(model::clip_base(*entry.clip).id);
      if (found != shared.drawn_clips.clips.end() && found->second == state) continue;
    }
    std::optional<PendingClip> pending = co_await start_plain_clip(shared, generation, entry, timeline.fps);
    if (pending) started.push_back(AheadClip{entry, std::move(state), std::move(*pending)});
  }
  co_return started;
}

asio::awaitable<void> finish_ahead(EngineShared& shared, const Generation& generation, std::vector<AheadClip> clips) {
  for (AheadClip& clip : clips) {
    if (!co_await finish_plain_clip(shared, generation, clip.entry, std::move(clip.pending))) continue;
    // The visual now holds the later frame's picture: the frame that draws it finds it unchanged.
    std::lock_guard lock(shared.drawn_clips.mutex);
    shared.drawn_clips.clips.insert_or_assign(model::clip_base(*clip.entry.clip).id, std::move(clip.state));
  }
}

namespace {

// Draws `frame` and emits its frame-ready once the picture has reached the window; while it is
// drawn, read back and handed over, the clips of `next` (when given) are decoded, then uploaded.
asio::awaitable<void> show_frame(EngineShared& shared, const Generation& generation, std::int64_t frame, bool playing,
                                 bool store_playhead, std::optional<std::int64_t> next) {
  std::vector<AheadClip> ahead;
  auto clips = co_await render_frame(shared, generation, frame, next, &ahead);
  co_await finish_ahead(shared, generation, std::move(ahead));
  shared.gpu->wait_presented();
  // A generation that a restart replaced meanwhile stays silent: its frame would follow the newer
  // generation's.
  if (shared.sequence.load() != generation.sequence) co_return;
  if (store_playhead) shared.current_frame->exchange(frame);
  emit_frame(shared, generation, std::move(clips), frame, playing);
  shared.mark_first_frame_shown(generation.sequence);
}

}  // namespace

asio::awaitable<void> frame_loop(std::shared_ptr<EngineShared> shared, Generation generation) {
  const EngineSnapshot& snapshot = *generation.snapshot;
  const std::int64_t end =
      playback_end(timeline_end_frame(snapshot.timelines), generation.loop_enabled, generation.loop_region);
  const auto step_from = [&](std::int64_t frame) {
    return next_tick(frame, end, generation.loop_enabled, generation.loop_region);
  };
  const auto frame_after = [&](std::int64_t frame) -> std::optional<std::int64_t> {
    const auto step = step_from(frame);
    if (!step) return std::nullopt;
    return step->frame;
  };

  std::int64_t current = generation.start_frame;
  if (!generation.start_playing) {
    co_await show_frame(*shared, generation, current, false, false, std::nullopt);
    co_return;
  }
  co_await show_frame(*shared, generation, current, true, false, frame_after(current));

  const double fps = timeline_fps(snapshot);
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(tick_seconds(generation.speed, fps)));
  Interval ticks(period);
  AudioSources sources;
  sync_audio(*shared, generation, sources, current, fps);

  while (true) {
    if (!co_await ticks.tick()) co_return;  // aborted: dropping `sources` stops them
    const auto step = step_from(current);
    if (!step) break;
    current = step->frame;
    if (step->wrapped) shared->audio->stop_all(sources);
    sync_audio(*shared, generation, sources, current, fps);
    co_await show_frame(*shared, generation, current, true, true, frame_after(current));
  }

  shared->is_playing.exchange(false);
  shared->audio->stop_all(sources);
  co_await show_frame(*shared, generation, current, false, true, std::nullopt);
}

}  // namespace velto::engine
