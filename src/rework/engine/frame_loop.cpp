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
                   model::clip_start_frame(clip), {}};
  if (state.node_graph_id) {
    if (const model::NodeGraph* graph = find_node_graph(snapshot.node_graphs, *state.node_graph_id)) {
      state.graph_digest = graph_drawn_digest(*graph);
      state.audio_reads = graph_audio_reads(snapshot, *graph, saturating_add(entry.local_frame, state.start_frame),
                                            timeline_fps(snapshot));
    }
  }
  return state;
}

// Under the generation lock: the number this generation's frames carry, which a change that
// leaves the picture alone may have moved on while the loop plays.
std::uint64_t payload_sequence(const EngineShared& shared, const Generation& generation) {
  const EngineShared::LoopHandOver& loop = shared.playing_loop;
  return loop.generation == generation.sequence ? loop.payload_sequence : generation.sequence;
}

void emit_frame(EngineShared& shared, const Generation& generation, std::vector<model::ActiveClip> clips,
                std::int64_t frame, bool playing) {
  model::FramePayload payload;
  for (model::ActiveClip& clip : clips) {
    std::string id = clip.clip_id;
    payload.active_clips.insert_or_assign(std::move(id), std::move(clip));
  }
  payload.playback = model::PlaybackState{frame, playing, generation.loop_enabled, generation.volume, generation.speed};
  payload.sequence = payload_sequence(shared, generation);
  shared.events.emit(kFrameReadyEvent, model::serialize_frame_payload(payload));
}

// The sound of playback is changed only by the current generation's frame loop.
template <class Body>
void with_sound(EngineShared& shared, const Generation& generation, Body&& body) {
  std::lock_guard lock(shared.sound.mutex);
  if (!shared.moved_on(generation.sequence)) std::forward<Body>(body)(shared.sound.sources);
}

void sync_audio(EngineShared& shared, const Generation& generation, std::int64_t frame, double fps) {
  const EngineSnapshot& snapshot = *generation.snapshot;
  with_sound(shared, generation, [&](AudioSources& sources) {
    shared.audio->sync(sources, AudioSyncRequest{snapshot.assets, snapshot.timelines, generation.audio_track_states,
                                                 frame, generation.volume, fps, shared.current_frame});
  });
}

void stop_all_audio(EngineShared& shared, const Generation& generation) {
  with_sound(shared, generation, [&](AudioSources& sources) { shared.audio->stop_all(sources); });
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

namespace {

// Draws under the generation lock (`draw` returns whether it drew) and, when it drew, stores the
// frame as the playhead (and the clock) in the same act: a restart lands before both or after
// both, never between, so it never throws away a frame already drawn.
template <class Draw>
bool draw_and_mark(EngineShared& shared, const Generation& generation, std::int64_t frame,
                   const std::optional<PlayheadMark>& mark, Draw&& draw) {
  using Act = EngineShared::Act;
  bool drawn = false;
  const auto body = [&] {
    drawn = draw();
    if (!drawn || !mark) return;
    shared.current_frame->exchange(frame);
    if (mark->next_tick) shared.clock = EngineShared::PlaybackClock{true, frame, *mark->next_tick, false};
  };
  if (mark) {
    (void)shared.act_if_current(generation.sequence, {Act::draw, Act::store_playhead}, body);
  } else {
    (void)shared.act_if_current(generation.sequence, Act::draw, body);
  }
  return drawn;
}

}  // namespace

asio::awaitable<std::vector<model::ActiveClip>> render_frame(EngineShared& shared, const Generation& generation,
                                                             std::int64_t frame, std::optional<std::int64_t> next,
                                                             std::vector<AheadClip>* ahead,
                                                             std::optional<PlayheadMark> mark) {
  const EngineSnapshot& snapshot = *generation.snapshot;
  if (snapshot.timelines.empty()) {
    (void)draw_and_mark(shared, generation, frame, mark, [&] {
      shared.gpu->set_active_clips({});
      return true;
    });
    co_return std::vector<model::ActiveClip>{};
  }
  const model::Timeline& timeline = snapshot.timelines.front();
  const std::vector<ActiveClipEntry> entries = active_clips_at(timeline, frame, generation.video_track_states);
  std::vector<model::ActiveClip> result = build_active_clips(entries);
  if (shared.moved_on(generation.sequence)) co_return result;
  // A frame the cache warmer composited is presented as it is: no decode, no upload, the draw
  // list left alone.
  if (draw_and_mark(shared, generation, frame, mark, [&] { return shared.gpu->present_cached_frame(frame); }) ||
      shared.moved_on(generation.sequence)) {
    co_return result;
  }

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
    // The upload records the clip's drawn state in the same act.
    bool ready = false;
    if (step.pending) {
      ready = co_await finish_plain_clip(shared, generation, *step.entry, std::move(*step.pending), &step.state);
    } else if (!is_plain_clip(*step.entry->clip)) {
      ready = co_await prepare_clip_sources(shared, generation, *step.entry, timeline.fps, std::nullopt, &step.state);
    }
    if (ready) draw_list.push_back(step.id);
  }
  if (shared.moved_on(generation.sequence)) co_return result;
  if (next && ahead != nullptr) *ahead = co_await start_ahead(shared, generation, *next);
  const auto started = std::chrono::steady_clock::now();
  (void)draw_and_mark(shared, generation, frame, mark, [&] {
    {
      const std::set<std::string> listed(draw_list.begin(), draw_list.end());
      std::lock_guard lock(shared.drawn_clips.mutex);
      std::erase_if(shared.drawn_clips.clips, [&](const auto& clip) { return !listed.contains(clip.first); });
    }
    shared.gpu->set_active_clips(std::move(draw_list));
    return true;
  });
  StageTotals::add(shared.stage_totals.draw_ns, started);
  co_return result;
}

asio::awaitable<std::vector<AheadClip>> start_ahead(EngineShared& shared, const Generation& generation,
                                                     std::int64_t frame) {
  std::vector<AheadClip> started;
  const EngineSnapshot& snapshot = *generation.snapshot;
  if (snapshot.timelines.empty() || shared.moved_on(generation.sequence)) co_return started;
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
  // Each visual then holds the later frame's picture, and its drawn state says so: the frame that
  // draws it finds it unchanged.
  for (AheadClip& clip : clips) {
    (void)co_await finish_plain_clip(shared, generation, clip.entry, std::move(clip.pending), &clip.state);
  }
}

namespace {

// Emits frame-ready for `frame`, once its picture has reached the window, unless the generation
// moved on: its frame would follow the newer generation's.
void report_frame(EngineShared& shared, const Generation& generation, std::vector<model::ActiveClip> clips,
                  std::int64_t frame, bool playing) {
  (void)shared.act_if_current(generation.sequence, EngineShared::Act::emit, [&] {
    emit_frame(shared, generation, std::move(clips), frame, playing);
    if (shared.clock.running && shared.clock.frame == frame) shared.clock.reported = true;
    EngineShared::LoopHandOver& loop = shared.playing_loop;
    const bool playing_on = playing && loop.generation == generation.sequence;
    if (!playing_on || ++loop.frames_shown >= EngineShared::kFramesBeforeWarming) {
      shared.mark_first_frame_shown(generation.sequence);
    }
  });
}

// Draws `frame` and emits its frame-ready once the picture has reached the window; while it is
// drawn, read back and handed over, the clips of `next` (when given) are decoded, then uploaded.
// A playing frame also keeps the clock: the tick after it is due at `next_tick`.
asio::awaitable<void> show_frame(EngineShared& shared, const Generation& generation, std::int64_t frame, bool playing,
                                 bool store_playhead, std::optional<std::int64_t> next,
                                 std::optional<Clock::time_point> next_tick = std::nullopt) {
  std::vector<AheadClip> ahead;
  std::optional<PlayheadMark> mark;
  if (store_playhead) mark = PlayheadMark{next_tick};
  auto clips = co_await render_frame(shared, generation, frame, next, &ahead, mark);
  co_await finish_ahead(shared, generation, std::move(ahead));
  shared.gpu->wait_presented();
  // (The playhead was stored with the drawing: a restart after it goes on from here, and reports
  // the frame when this generation could not.)
  report_frame(shared, generation, std::move(clips), frame, playing);
}

// Emits frame-ready for the frame that the earlier generation drew last, when a restart came
// before that generation told of it: the generation that plays on from the frame reports it.
void report_frame_drawn_before(EngineShared& shared, const Generation& generation, std::int64_t frame) {
  std::vector<model::ActiveClip> clips;
  if (!generation.snapshot->timelines.empty()) {
    clips = build_active_clips(active_clips_at(generation.snapshot->timelines.front(), frame,
                                               generation.video_track_states));
  }
  shared.gpu->wait_presented();
  report_frame(shared, generation, std::move(clips), frame, true);
}

// How a playing generation starts: afresh (no tick given), or on the clock of an earlier generation
// that runs on from its start frame, whose next tick is due at `next_tick`; `report` when that
// generation drew the frame but did not tell of it.
struct PlayingStart {
  std::optional<Clock::time_point> next_tick;
  bool report = false;
};

// Starts playing under the generation lock: registers the loop as the playing one and tells how it
// starts. None when the generation moved on.
std::optional<PlayingStart> begin_playing(EngineShared& shared, const Generation& generation, std::int64_t frame) {
  std::lock_guard lock(shared.generation_mutex);
  if (shared.moved_on(generation.sequence)) return std::nullopt;
  shared.playing_loop = EngineShared::LoopHandOver{generation.sequence, generation.sequence, std::nullopt, true, 0};
  if (shared.clock.running && shared.clock.frame == frame) {
    return PlayingStart{shared.clock.next_tick, !shared.clock.reported};
  }
  return PlayingStart{};
}

// What a change that left the picture alone handed over to the playing loop: new audio track states.
void take_hand_over(EngineShared& shared, Generation& generation) {
  std::lock_guard lock(shared.generation_mutex);
  EngineShared::LoopHandOver& loop = shared.playing_loop;
  if (loop.generation != generation.sequence || !loop.audio_track_states) return;
  generation.audio_track_states = std::move(*loop.audio_track_states);
  loop.audio_track_states.reset();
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
    stop_all_audio(*shared, generation);
    co_await show_frame(*shared, generation, current, false, false, std::nullopt);
    co_return;
  }
  // A generation that plays on from the frame an earlier one showed last keeps that one's clock
  // and its sound: it neither shows the frame again nor waits a new period, so restarts that come
  // faster than the frames do not hold the playhead back, and the pumps whose sound is unchanged
  // play on. Any other start of playing starts the sound afresh.
  const auto start = begin_playing(*shared, generation, current);
  if (!start) co_return;
  const double fps = timeline_fps(snapshot);
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(tick_seconds(generation.speed, fps)));
  Clock::time_point first_tick;
  if (start->next_tick) {
    first_tick = *start->next_tick;
    if (start->report) report_frame_drawn_before(*shared, generation, current);
  } else {
    stop_all_audio(*shared, generation);
    // The clock starts with the first frame's drawing, so that a restart after it goes on from
    // that frame instead of showing it again.
    first_tick = Clock::now() + period;
    co_await show_frame(*shared, generation, current, true, true, frame_after(current), first_tick);
  }
  Interval ticks(period, first_tick);
  sync_audio(*shared, generation, current, fps);

  while (true) {
    // Aborted: the sound plays on for the next generation, which keeps or stops it.
    if (!co_await ticks.tick()) co_return;
    take_hand_over(*shared, generation);
    const auto step = step_from(current);
    if (!step) break;
    current = step->frame;
    if (step->wrapped) stop_all_audio(*shared, generation);
    sync_audio(*shared, generation, current, fps);
    co_await show_frame(*shared, generation, current, true, true, frame_after(current), ticks.next_deadline());
  }

  if (!shared->act_if_current(generation.sequence, EngineShared::Act::clear_playing, [&] {
        shared->is_playing.exchange(false);
        shared->clock.running = false;
        shared->playing_loop.open = false;
      })) {
    co_return;
  }
  stop_all_audio(*shared, generation);
  co_await show_frame(*shared, generation, current, false, true, std::nullopt);
}

}  // namespace velto::engine
