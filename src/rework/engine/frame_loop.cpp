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
      state.graph_digest = graph_shader_digest(*graph);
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
                                                             std::int64_t frame) {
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

  std::vector<std::string> draw_list;
  for (const ActiveClipEntry& entry : entries) {
    const std::string& id = model::clip_base(*entry.clip).id;
    DrawnState state = drawn_state_of(entry, snapshot);
    bool unchanged = false;
    {
      std::lock_guard lock(shared.drawn_clips.mutex);
      auto found = shared.drawn_clips.clips.find(id);
      unchanged = found != shared.drawn_clips.clips.end() && found->second == state;
    }
    // A visual dropped outside the engine (the media preview, a rejected upload) is prepared again.
    if (unchanged && shared.gpu->has_visual(id)) {
      draw_list.push_back(id);
      continue;
    }
    if (co_await prepare_clip_sources(shared, generation, entry, timeline.fps)) {
      draw_list.push_back(id);
      std::lock_guard lock(shared.drawn_clips.mutex);
      shared.drawn_clips.clips.insert_or_assign(id, std::move(state));
    }
  }
  if (shared.sequence.load() != generation.sequence) co_return result;
  {
    const std::set<std::string> drawn(draw_list.begin(), draw_list.end());
    std::lock_guard lock(shared.drawn_clips.mutex);
    std::erase_if(shared.drawn_clips.clips, [&](const auto& clip) { return !drawn.contains(clip.first); });
  }
  shared.gpu->set_active_clips(std::move(draw_list));
  co_return result;
}

asio::awaitable<void> frame_loop(std::shared_ptr<EngineShared> shared, Generation generation) {
  std::int64_t current = generation.start_frame;
  {
    auto clips = co_await render_frame(*shared, generation, current);
    emit_frame(*shared, generation, std::move(clips), current, generation.start_playing);
    shared->mark_first_frame_shown(generation.sequence);
  }
  if (!generation.start_playing) co_return;

  const EngineSnapshot& snapshot = *generation.snapshot;
  const double fps = timeline_fps(snapshot);
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(tick_seconds(generation.speed, fps)));
  Interval ticks(period);
  AudioSources sources;
  sync_audio(*shared, generation, sources, current, fps);

  while (true) {
    if (!co_await ticks.tick()) co_return;  // aborted: dropping `sources` stops them
    const std::int64_t end =
        playback_end(timeline_end_frame(snapshot.timelines), generation.loop_enabled, generation.loop_region);
    const auto step = next_tick(current, end, generation.loop_enabled, generation.loop_region);
    if (!step) break;
    current = step->frame;
    if (step->wrapped) shared->audio->stop_all(sources);
    sync_audio(*shared, generation, sources, current, fps);
    auto clips = co_await render_frame(*shared, generation, current);
    shared->current_frame->exchange(current);
    emit_frame(*shared, generation, std::move(clips), current, true);
  }

  shared->is_playing.exchange(false);
  shared->audio->stop_all(sources);
  auto clips = co_await render_frame(*shared, generation, current);
  shared->current_frame->exchange(current);
  emit_frame(*shared, generation, std::move(clips), current, false);
}

}  // namespace velto::engine
