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
// leaves the picture alone may have moved on while the loop plays, and a seek handed to the loop
// before its first frame.
std::uint64_t payload_sequence(const EngineShared& shared, const Generation& generation) {
  std::uint64_t sequence = generation.sequence;
  if (shared.seeking_loop.generation == generation.sequence) {
    sequence = std::max(sequence, shared.seeking_loop.payload_sequence);
  }
  if (shared.playing_loop.generation == generation.sequence) {
    sequence = std::max(sequence, shared.playing_loop.payload_sequence);
  }
  return sequence;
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

void sync_audio(EngineShared& shared, const Generation& generation, std::int64_t frame, double fps,
                std::int64_t end) {
  const EngineSnapshot& snapshot = *generation.snapshot;
  with_sound(shared, generation, [&](AudioSources& sources) {
    shared.audio->sync(sources, AudioSyncRequest{snapshot.assets, snapshot.timelines, generation.audio_track_states,
                                                 frame, generation.volume, fps, shared.current_frame, end});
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

bool keeps_drawn_picture(bool fills_region, double seconds_left, double period_seconds, double share) {
  if (fills_region) return true;
  // NaN left (or a NaN share) keeps nothing.
  return seconds_left >= share * period_seconds;
}

double timeline_fps(const EngineSnapshot& snapshot) {
  return snapshot.timelines.empty() ? 30.0 : snapshot.timelines.front().fps;
}

namespace {

// Whether the drawing of `entries` with `draw_list` shows each video and image clip, none with a
// node graph: the picture the cache warmer would composite (the clips of other kinds are drawn by
// neither).
bool every_picture_drawn(const std::vector<ActiveClipEntry>& entries, const std::vector<std::string>& draw_list) {
  std::size_t pictures = 0;
  for (const ActiveClipEntry& entry : entries) {
    const model::ClipKind kind = entry.clip->kind;
    if (kind != model::ClipKind::Video && kind != model::ClipKind::Image) continue;
    if (!is_plain_clip(*entry.clip)) return false;
    ++pictures;
  }
  return draw_list.size() == pictures;
}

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
    if (drawn && shared.unshown_picture.load() == frame) shared.unshown_picture.store(EngineShared::kNoPicture);
    if (!drawn || !mark) return;
    // A seek handed the loop another frame meanwhile: the playhead is that one.
    const EngineShared::SeekHandOver& seeking = shared.seeking_loop;
    if (seeking.generation == generation.sequence && seeking.target != frame) return;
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
                                                             std::optional<PlayheadMark> mark, bool first_picture) {
  const EngineSnapshot& snapshot = *generation.snapshot;
  if (snapshot.timelines.empty()) {
    (void)draw_and_mark(shared, generation, frame, mark, [&] {
      shared.gpu->set_active_clips({}, std::nullopt);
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
  // From here on a jump leaves these decodes running, and the generation after it draws the
  // picture when this one cannot.
  if (first_picture) {
    std::lock_guard lock(shared.generation_mutex);
    if (!shared.moved_on(generation.sequence)) shared.unshown_picture.store(frame);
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
  // A playing frame in which every clip is plain and drawn is the picture the cache warmer would
  // composite: the GPU frame cache keeps it when the budget has room, so that a pass of a loop
  // region played again, or a seek back into the stretch just played, presents it. Outside a
  // region a new texture is made for it only in time the loop has spare (keeps_drawn_picture);
  // otherwise it goes only into a frame the cache let go.
  std::optional<KeepDrawn> keep;
  if (mark && mark->next_tick && every_picture_drawn(entries, draw_list)) {
    const bool spare_time =
        keeps_drawn_picture(generation.fills_region,
                            std::chrono::duration<double>(*mark->next_tick - Clock::now()).count(),
                            tick_seconds(generation.speed, timeline.fps), shared.keep_spare_share.load());
    keep = KeepDrawn{frame, std::max<std::uint32_t>(timeline.width, 1U), std::max<std::uint32_t>(timeline.height, 1U),
                     !generation.fills_region, !spare_time};
  }
  const auto started = std::chrono::steady_clock::now();
  (void)draw_and_mark(shared, generation, frame, mark, [&] {
    {
      const std::set<std::string> listed(draw_list.begin(), draw_list.end());
      std::lock_guard lock(shared.drawn_clips.mutex);
      std::erase_if(shared.drawn_clips.clips, [&](const auto& clip) { return !listed.contains(clip.first); });
    }
    shared.gpu->set_active_clips(std::move(draw_list), keep);
    return true;
  });
  StageTotals::add(shared.stage_totals.draw_ns, started);
  co_return result;
}

namespace {

// A frame the playing loop draws itself: the warmer did not get there first (LoopPace::warmer_aside).
void warmer_falls_behind(EngineShared& shared, const Generation& generation) {
  // In a loop region the warmer fills the region's frames in any order: a frame it has not cached
  // yet says nothing of where it stands.
  if (generation.fills_region) return;
  std::uint64_t seen = shared.pace.warmer_aside.load();
  while (seen < generation.sequence && !shared.pace.warmer_aside.compare_exchange_weak(seen, generation.sequence)) {
  }
}

}  // namespace

asio::awaitable<std::vector<AheadClip>> start_ahead(EngineShared& shared, const Generation& generation,
                                                     std::int64_t frame) {
  std::vector<AheadClip> started;
  const EngineSnapshot& snapshot = *generation.snapshot;
  if (snapshot.timelines.empty() || shared.moved_on(generation.sequence)) co_return started;
  // A frame the cache warmer has composited is presented without its clips.
  if (shared.gpu->has_cached_frame(frame)) co_return started;
  warmer_falls_behind(shared, generation);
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

// What a frame the loop shows is to its generation: its first frame, an earlier generation's
// unshown picture drawn before that, or any later frame.
enum class FrameRole { first, unshown, later };

// Emits frame-ready for `frame`, once its picture has reached the window, unless the generation
// moved on: its frame would follow the newer generation's. An earlier generation's picture does
// not count as this generation's frame shown (the cache warmer waits for its own).
void report_frame(EngineShared& shared, const Generation& generation, std::vector<model::ActiveClip> clips,
                  std::int64_t frame, bool playing, FrameRole role = FrameRole::later) {
  (void)shared.act_if_current(generation.sequence, EngineShared::Act::emit, [&] {
    emit_frame(shared, generation, std::move(clips), frame, playing);
    if (role == FrameRole::unshown) return;
    if (shared.clock.running && shared.clock.frame == frame) shared.clock.reported = true;
    // A loop's first frame counts as shown once it is the latest frame sought (end_seeking).
    if (shared.seeking_loop.generation == generation.sequence) return;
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
                                 std::optional<Clock::time_point> next_tick = std::nullopt,
                                 FrameRole role = FrameRole::later) {
  std::vector<AheadClip> ahead;
  std::optional<PlayheadMark> mark;
  if (store_playhead) mark = PlayheadMark{next_tick};
  auto clips = co_await render_frame(shared, generation, frame, next, &ahead, mark, role == FrameRole::first);
  co_await finish_ahead(shared, generation, std::move(ahead));
  shared.gpu->wait_presented();
  // (The playhead was stored with the drawing: a restart after it goes on from here, and reports
  // the frame when this generation could not.)
  report_frame(shared, generation, std::move(clips), frame, playing, role);
}

// The picture an earlier generation began preparing and could not draw, when it is not `frame`
// and this generation is current.
std::optional<std::int64_t> unshown_picture_before(EngineShared& shared, const Generation& generation,
                                                   std::int64_t frame) {
  std::lock_guard lock(shared.generation_mutex);
  const std::int64_t unshown = shared.unshown_picture.load();
  if (shared.moved_on(generation.sequence) || unshown == EngineShared::kNoPicture || unshown == frame) {
    return std::nullopt;
  }
  return unshown;
}

// Before a generation's first frame: the unshown picture of an earlier one, drawn (its decodes
// are under way or done, and the clips whose visuals hold it already are drawn as they are)
// and reported; the playhead stays where the command put it.
asio::awaitable<void> show_unshown_picture(EngineShared& shared, const Generation& generation, std::int64_t first) {
  if (const auto unshown = unshown_picture_before(shared, generation, first)) {
    co_await show_frame(shared, generation, *unshown, generation.start_playing, false, std::nullopt, std::nullopt,
                        FrameRole::unshown);
  }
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

// Registers the loop, before its first frame, for seeks to hand over to (EngineShared::seeking_loop);
// false when the generation moved on.
bool begin_seeking(EngineShared& shared, const Generation& generation) {
  std::lock_guard lock(shared.generation_mutex);
  if (shared.moved_on(generation.sequence)) return false;
  shared.seeking_loop = EngineShared::SeekHandOver{generation.sequence, generation.start_frame, generation.sequence, 0};
  return true;
}

// After the loop showed a picture as its first frame, `seen` being the seeks handed over before
// it began: the latest frame sought when a seek came meanwhile (also one to the same frame), or
// none when none came or the generation moved on. When none came, seeks restart the engine from
// then on; a paused loop counts as shown for the cache warmer, and a playing one's later frames
// carry the number the last seek handed over.
std::optional<std::int64_t> end_seeking(EngineShared& shared, const Generation& generation, std::uint64_t& seen) {
  std::lock_guard lock(shared.generation_mutex);
  EngineShared::SeekHandOver& loop = shared.seeking_loop;
  if (shared.moved_on(generation.sequence) || loop.generation != generation.sequence) return std::nullopt;
  if (loop.seeks != seen) {
    seen = loop.seeks;
    return loop.target;
  }
  loop.generation = 0;
  if (shared.playing_loop.generation == generation.sequence) {
    shared.playing_loop.payload_sequence = std::max(shared.playing_loop.payload_sequence, loop.payload_sequence);
  } else {
    shared.mark_first_frame_shown(generation.sequence);
  }
  return std::nullopt;
}

// What a change that left the picture alone handed over to the playing loop: new audio track states.
void take_hand_over(EngineShared& shared, Generation& generation) {
  std::lock_guard lock(shared.generation_mutex);
  EngineShared::LoopHandOver& loop = shared.playing_loop;
  if (loop.generation != generation.sequence || !loop.audio_track_states) return;
  generation.audio_track_states = std::move(*loop.audio_track_states);
  loop.audio_track_states.reset();
}

// The loop's time as the cache warmer reads it (EngineShared::LoopPace); only the current
// generation's loop writes it, and never after a later generation's loop did.
template <class Write>
void write_pace(EngineShared& shared, const Generation& generation, Write&& write) {
  if (shared.moved_on(generation.sequence)) return;
  if (shared.before_act) shared.before_act(EngineShared::Act::pace, generation.sequence);
  shared.pace.write(generation.sequence, std::forward<Write>(write));
}

// At the loop's start: playing or not, and not behind.
void pace_starting(EngineShared& shared, const Generation& generation) {
  write_pace(shared, generation, [&] {
    shared.pace.idle_until.store(0);
    shared.pace.behind.store(false);
    shared.pace.playing.store(generation.start_playing);
  });
}

void pace_drawing(EngineShared& shared, const Generation& generation) {
  write_pace(shared, generation, [&] {
    shared.pace.idle_until.store(0);
    shared.pace.playing.store(true);
  });
}

// Before the wait for the tick due at `deadline`: idle until then, or behind when it is due already.
void pace_waiting(EngineShared& shared, const Generation& generation, Clock::time_point deadline) {
  write_pace(shared, generation, [&] {
    const bool behind = Clock::now() >= deadline;
    shared.pace.behind.store(behind);
    shared.pace.idle_until.store(behind ? 0 : deadline.time_since_epoch().count());
  });
}

}  // namespace

asio::awaitable<void> frame_loop(std::shared_ptr<EngineShared> shared, Generation generation) {
  pace_starting(*shared, generation);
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
    co_await show_unshown_picture(*shared, generation, current);
    if (!begin_seeking(*shared, generation)) co_return;
    // Seeks that come while a picture is on its way hand the loop their frames: each picture is
    // finished and shown, then the loop goes to the latest frame sought.
    std::uint64_t seen = 0;
    while (true) {
      co_await show_frame(*shared, generation, current, false, false, std::nullopt, std::nullopt, FrameRole::first);
      const auto next = end_seeking(*shared, generation, seen);
      if (!next) co_return;
      current = *next;
    }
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
    co_await show_unshown_picture(*shared, generation, current);
    if (!begin_seeking(*shared, generation)) co_return;
    std::uint64_t seen = 0;
    while (true) {
      // The clock starts with the first frame's drawing, so that a restart after it goes on from
      // that frame instead of showing it again.
      first_tick = Clock::now() + period;
      co_await show_frame(*shared, generation, current, true, true, frame_after(current), first_tick,
                          FrameRole::first);
      const auto next = end_seeking(*shared, generation, seen);
      if (!next) break;
      current = *next;
    }
  }
  Interval ticks(period, first_tick);
  sync_audio(*shared, generation, current, fps, end);

  while (true) {
    // Aborted: the sound plays on for the next generation, which keeps or stops it.
    pace_waiting(*shared, generation, ticks.next_deadline());
    const bool ticked = co_await ticks.tick();
    pace_drawing(*shared, generation);
    if (!ticked) co_return;
    take_hand_over(*shared, generation);
    const auto step = step_from(current);
    if (!step) break;
    current = step->frame;
    if (step->wrapped) stop_all_audio(*shared, generation);
    if (!shared->gpu->has_cached_frame(current)) warmer_falls_behind(*shared, generation);
    sync_audio(*shared, generation, current, fps, end);
    co_await show_frame(*shared, generation, current, true, true, frame_after(current), ticks.next_deadline());
  }

  if (!shared->act_if_current(generation.sequence, EngineShared::Act::clear_playing, [&] {
        shared->is_playing.exchange(false);
        shared->pace.write(generation.sequence, [&] {
          shared->pace.playing.store(false);
          shared->pace.behind.store(false);
        });
        shared->clock.running = false;
        shared->playing_loop.open = false;
      })) {
    co_return;
  }
  stop_all_audio(*shared, generation);
  co_await show_frame(*shared, generation, current, false, true, std::nullopt);
}

}  // namespace velto::engine
