#pragma once
// EngineState: the engine's copy of everything the page pushes, the playback state, the resources
// kept between frames (decoders, the CPU frame cache, the clips' last drawn states) and the
// handles of its frame loop. The start-up registers it behind the engine lock (an OrderedMutex:
// commands are served in the order the page sent them); every engine command holds that lock for
// its whole body and ends with restart_engine, which aborts the running tasks and starts fresh
// ones on a read-only snapshot. The tasks never take the engine lock: they share only the objects
// of EngineShared.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/event_sink.h"
#include "model/library.h"
#include "model/loop_region.h"
#include "model/media_pool.h"
#include "model/node_graph.h"
#include "model/project.h"
#include "model/timeline.h"
#include "model/track_ui_state.h"
#include "model/transform.h"
#include "rework/engine/audio_playback.h"
#include "rework/engine/engine_gpu.h"
#include "rework/engine/frame_cache_lru.h"
#include "rework/engine/graph_audio_reads.h"
#include "rework/engine/reported_clips.h"
#include "rework/video/video_decoder.h"
#include "runtime/runtime.h"
#include "runtime/task.h"

namespace velto::engine {

// The read-only copy of the pushed state that one generation of tasks shares.
struct EngineSnapshot {
  std::vector<model::MediaAsset> assets;
  std::vector<model::MediaFolder> folders;
  std::vector<model::Timeline> timelines;
  std::vector<model::NodeGraph> node_graphs;
};

// A plain clip's frame, decoded and converted on the blocking pool: straight into upload memory
// at its drawn size, or (when the CPU frame cache keeps frames of its size, or no upload memory
// was to be had) as a whole frame, from or for that cache.
struct PreparedFrame {
  std::unique_ptr<StagedClipFrame> staged;
  SharedFrame frame;  // when not staged
  std::uint32_t width = 0;  // the decoded frame's size, which places it
  std::uint32_t height = 0;
  bool opaque = false;  // every pixel has alpha 1, as its conversion said (false: not known)
};

// One open decoder of a (track id, asset id) pair. The rate and end are read without the lock; the
// decoder is used by one blocking job at a time.
struct DecoderEntry {
  explicit DecoderEntry(media::VideoDecoder opened)
      : rate(opened.rate()), end(opened.end()), orientation(opened.orientation()), decoder(std::move(opened)) {}
  const double rate;
  const double end;  // the stream's end in seconds; 0 when unknown
  const base::PictureOrientation orientation;  // how the stream's pictures are shown
  std::mutex mutex;
  media::VideoDecoder decoder;
  media::SwsPtr scaler;  // converts this decoder's frames; under the mutex
  // The frame prepared last, from the moment its job has it until its upload: the next generation
  // asks for the same frame again when a restart replaced the one it was made for (a restart while
  // playing goes on from the same frame) before that one uploaded it, whether its job was still
  // running or its result was on the way. Without it, restarts that come faster than a frame is
  // prepared and uploaded would each prepare it anew and never draw it.
  struct LeftOver {
    std::int64_t index = 0;
    ClipPlacement placement;
    std::shared_ptr<PreparedFrame> prepared;
  };
  // The frame left for `index` at `placement` that is still to be uploaded, or null.
  std::shared_ptr<PreparedFrame> left_over_for(std::int64_t index, const ClipPlacement& placement) {
    std::lock_guard lock(left_over_mutex);
    if (!left_over || left_over->index != index || !(left_over->placement == placement)) return nullptr;
    const PreparedFrame& prepared = *left_over->prepared;
    return prepared.staged || prepared.frame ? left_over->prepared : nullptr;
  }
  void leave(std::int64_t index, const ClipPlacement& placement, std::shared_ptr<PreparedFrame> prepared) {
    std::lock_guard lock(left_over_mutex);
    left_over = LeftOver{index, placement, std::move(prepared)};
  }
  // Moves the frame out of `prepared` for its upload, which ends its stay; false when another
  // upload took it first.
  bool take_for_upload(const std::shared_ptr<PreparedFrame>& prepared, PreparedFrame& out) {
    std::lock_guard lock(left_over_mutex);
    if (left_over && left_over->prepared == prepared) left_over.reset();
    if (!prepared->staged && !prepared->frame) return false;
    out = std::move(*prepared);
    *prepared = PreparedFrame{};
    return true;
  }

 private:
  std::mutex left_over_mutex;  // held for one look, leave or take
  std::optional<LeftOver> left_over;
};

using DecoderKey = std::pair<std::string, std::string>;  // (track id, media asset id)

// The decoders by (track, asset). The mutex is held for one look-up, insert or prune, never while
// a decoder opens or decodes.
struct DecoderMap {
  std::mutex mutex;
  std::map<DecoderKey, std::shared_ptr<DecoderEntry>> entries;
};

// What a clip's GPU visual holds after its last successful preparation.
struct DrawnState {
  std::string asset_id;
  std::int64_t local_frame = 0;
  model::Transform transform;
  std::optional<std::string> node_graph_id;
  std::string graph_digest;  // graph_drawn_digest of the clip's graph; empty without a graph
  std::int64_t start_frame = 0;
  std::vector<GraphAudioRead> audio_reads;  // graph_audio_reads of the clip's graph at its frame
  // Equal values; a NaN on either side counts as changed.
  bool operator==(const DrawnState&) const = default;
};

struct DrawnClips {
  std::mutex mutex;
  std::map<std::string, DrawnState> clips;
};

// Busy time of the stages of preparing and drawing frames, summed over clips and frames since
// start-up (for benchmarks and diagnostics). Any thread.
struct StageTotals {
  struct Values {
    std::uint64_t decode_ns = 0;
    std::uint64_t convert_ns = 0;  // colour conversion (and scaling) into upload memory
    std::uint64_t upload_ns = 0;   // committing uploads to the GPU
    std::uint64_t draw_ns = 0;     // recording and submitting the frame's draw
  };
  std::atomic<std::uint64_t> decode_ns{0};
  std::atomic<std::uint64_t> convert_ns{0};
  std::atomic<std::uint64_t> upload_ns{0};
  std::atomic<std::uint64_t> draw_ns{0};

  Values values() const { return {decode_ns.load(), convert_ns.load(), upload_ns.load(), draw_ns.load()}; }

  // Adds the time since `since` to `stage` and returns now.
  static std::chrono::steady_clock::time_point add(std::atomic<std::uint64_t>& stage,
                                                   std::chrono::steady_clock::time_point since) {
    const auto now = std::chrono::steady_clock::now();
    stage.fetch_add(static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - since).count()),
                    std::memory_order_relaxed);
    return now;
  }
};

// Everything the engine's tasks share with EngineState and with each other. The references must
// outlive every task (the runtime is shut down before the sink and the runtime go). Blocking jobs
// hold it by a reference count of their own: a job outlives the task that was waiting for it
// when that task is aborted.
struct EngineShared : std::enable_shared_from_this<EngineShared> {
  EngineShared(Runtime& runtime_, EventSink& events_, std::shared_ptr<AudioPlayback> audio_,
               std::shared_ptr<EngineGpu> gpu_)
      : runtime(runtime_), events(events_), audio(std::move(audio_)), gpu(std::move(gpu_)) {}

  Runtime& runtime;
  EventSink& events;
  const std::shared_ptr<AudioPlayback> audio;
  const std::shared_ptr<EngineGpu> gpu;
  DecoderMap decoders;
  // The cache warmer's own decoders, of the same pairs: it decodes ahead of the playhead while the
  // frame loop decodes at it, and on one shared decoder each would seek the other back to a key
  // frame whenever a restart set them to the same frames again.
  DecoderMap warmer_decoders;
  FrameCacheLru frame_cache;
  DrawnClips drawn_clips;
  // The clips reported as naming an unknown asset (by the asset id they name).
  ReportedClips unknown_assets;
  // The clips whose file could not be opened, reported (by the file's path) until one opens.
  ReportedClips unopened_files;
  StageTotals stage_totals;
  // The playhead, the playing flag and the generation number (raised by every take_tasks).
  std::shared_ptr<std::atomic<std::int64_t>> current_frame = std::make_shared<std::atomic<std::int64_t>>(0);
  std::atomic<bool> is_playing{false};
  std::atomic<std::uint64_t> sequence{0};
  // The oldest sequence number whose work still counts. take_tasks raises it with `sequence`; a
  // change that leaves the picture alone (audio track states) raises only `sequence`, and the
  // playing frame loop goes on under the new number (see LoopHandOver).
  std::atomic<std::uint64_t> current_since{0};
  // Whether work begun under `generation` is stale: a later generation replaced it.
  bool moved_on(std::uint64_t generation) const noexcept { return generation < current_since.load(); }
  // A decode under way is given up only when the playhead jumped (a seek, or the clamp to a shorter
  // timeline) after its generation began. A decode that any other restart cut short would be
  // asked for again at once by the next generation, which goes on from the same frame, and the
  // decoder would have to go back to a key frame for it. (A stale decode's frame is not drawn:
  // its upload is an act of its generation.)
  std::atomic<std::uint64_t> jumped_since{0};
  bool decode_cancelled(std::uint64_t generation) const noexcept { return generation < jumped_since.load(); }
  // The same for a decode of the frame loop's picture of timeline frame `frame`: the unshown
  // picture's decodes go on across jumps.
  bool decode_cancelled(std::uint64_t generation, std::int64_t frame) const noexcept {
    return decode_cancelled(generation) && unshown_picture.load() != frame;
  }

  // The frame whose picture a generation began preparing as its first (its decodes under way) and
  // that no generation has drawn since; kNoPicture when none. A jump does not give up its decodes:
  // the next generation that starts afresh draws that picture before its own frame (as soon as
  // the decodes finish), then goes to its own. So a drag whose seeks come faster than a picture
  // decodes shows a picture per decode, each for the latest frame sought when its decodes
  // began, and never decodes the frames sought in between. Written under `generation_mutex`
  // (set by the generation that prepares it while it is current, cleared in the act that draws
  // it); the decode jobs read it.
  static constexpr std::int64_t kNoPicture = std::numeric_limits<std::int64_t>::min();
  std::atomic<std::int64_t> unshown_picture{kNoPicture};

  // What a task does that a newer generation must never see from an older one. Each is done by
  // act_if_current under `generation_mutex`, which take_tasks also holds while it moves the
  // numbers on, so an act either lands before the restart or not at all.
  //
  // The lock is held for the whole act, and some acts block inside it: drawing waits for room in
  // the surface's read-back queue (set_active_clips), presenting a cached frame waits for its
  // hand-over to the frame sink (present_cached_frame), a composite may wait in a device poll for
  // an earlier composite, and a clip's first node-graph upload compiles the graph's pipeline. A
  // restart (and the playhead and playing-flag commands) therefore waits for at most the one act
  // under way. That cannot deadlock: an act takes only GpuState's own locks, inside this one (no
  // code takes this lock while holding a GpuState lock), and none of its waits holds the render
  // lock; what they wait for (the GPU, the surface's hand-over thread, which gives frames to a
  // sink that never waits for the main thread, and the pipeline compile) takes neither this lock
  // nor the engine lock and needs no thread of the runtime. Outside act_if_current the lock is held
  // only for plain reads and writes of the fields it guards.
  // `pace` is no act of the lock: it names the frame loop's writes of its pace (LoopPace::write),
  // for the seam, which is called just before each of them once its generation was found current.
  enum class Act { upload, draw, store_playhead, emit, clear_playing, composite, pace };
  // Test seam: called (outside the lock) just before each act is checked; empty in the program.
  std::function<void(Act, std::uint64_t generation)> before_act;
  std::mutex generation_mutex;
  template <class F>
  bool act_if_current(std::uint64_t generation, Act act, F&& body) {
    return act_if_current(generation, {act}, std::forward<F>(body));
  }
  // Several acts done as one (the seam is called for each, in order).
  template <class F>
  bool act_if_current(std::uint64_t generation, std::initializer_list<Act> acts, F&& body) {
    if (before_act) {
      for (const Act act : acts) before_act(act, generation);
    }
    std::lock_guard lock(generation_mutex);
    if (moved_on(generation)) return false;
    std::forward<F>(body)();
    return true;
  }

  // The playing frame loop's clock: frame `frame` was drawn last and the tick that advances from
  // it is due at `next_tick`. A new generation that plays on from that frame keeps the clock
  // instead of starting a new one. Under `generation_mutex`.
  struct PlaybackClock {
    bool running = false;
    std::int64_t frame = 0;
    std::chrono::steady_clock::time_point next_tick;
    // Whether a frame-ready told of `frame`: a restart between the drawing and the report leaves
    // the report to the generation that goes on from it.
    bool reported = false;
  };
  PlaybackClock clock;
  // The playing frame loop (its generation, 0 when none) and what a change that leaves the picture
  // alone hands over to it: the number its frames carry from now on, and the new audio track
  // states. `open` until the loop stops at the end, when it only shows its final frame. Under
  // `generation_mutex`.
  struct LoopHandOver {
    std::uint64_t generation = 0;
    std::uint64_t payload_sequence = 0;
    std::optional<model::AudioTrackUiStates> audio_track_states;
    bool open = false;
    int frames_shown = 0;  // the frame-ready payloads it emitted
  };
  LoopHandOver playing_loop;
  // The frame loop while it has not yet shown the playhead's latest frame as its first (its
  // generation, 0 when none; paused, or starting to play from a frame of its own). A seek hands
  // it the new frame and the number its frames carry from then on instead of restarting the
  // engine: the picture under way is finished, shown and reported (a playing loop stores neither
  // playhead nor clock for it), and the loop then goes to the latest frame sought, never to those
  // sought in between. So seeks that come faster than a picture decodes (a drag of the playhead)
  // show a picture each time one is ready. Every seek handed over is drawn again after the
  // picture under way, also one to the frame the loop is drawing: the screen may have been taken
  // outside the engine meanwhile (a media-page source frame, a cleared preview), and a seek is
  // what gives it back. Under `generation_mutex`.
  struct SeekHandOver {
    std::uint64_t generation = 0;
    std::int64_t target = 0;
    std::uint64_t payload_sequence = 0;
    std::uint64_t seeks = 0;  // seeks handed over so far
  };
  SeekHandOver seeking_loop;
  // The sound of playback: the audio sources the playing frame loop started. They outlive its
  // generation: the next generation's frame loop keeps those whose sound is unchanged when it
  // plays on from the frame shown last (a push while playing), and stops them all otherwise.
  // Changed only by the current generation's frame loop; the mutex is held for one sync or stop.
  struct PlayingSound {
    std::mutex mutex;
    AudioSources sources;
  };
  PlayingSound sound;
  // The latest generation whose frame loop has shown its first frame, or while playing its first
  // few frames (kFramesBeforeWarming). The cache warmer starts after it, so the frame a seek asks
  // for never waits behind the warmer's decodes, and pushes that come faster than that while
  // playing (a drag at pointer rate, each push a generation whose cache the next one empties) do
  // not start warmers whose work is thrown away, competing with the frames being shown.
  std::atomic<std::uint64_t> shown_sequence{0};
  static constexpr int kFramesBeforeWarming = 4;

  // The playing frame loop's time, as the cache warmer reads it: the warmer works only in the time
  // the loop leaves, so that playing with the cache is never slower than playing without it.
  // Written by each generation's frame loop: `playing` from its start (false at the stop);
  // `idle_until`, the deadline of the tick the loop is waiting for (Clock ticks since the clock's
  // epoch), or 0 while it prepares and draws a frame; `behind` while its last frame was done only
  // after the next tick was due (it then draws on at once, and `idle_until` stays 0).
  struct LoopPace {
    std::atomic<bool> playing{false};
    std::atomic<bool> behind{false};
    std::atomic<std::int64_t> idle_until{0};
    // Runs `write` (stores of the fields above) for the loop of `generation`, unless a later
    // generation's loop has written already: a loop that found its generation current just before
    // a restart never overwrites the pace of the loop that replaced it (a paused generation read
    // as playing would keep its warmer waiting for time that never comes). The mutex is held for
    // the check and the stores only; readers take none.
    template <class Write>
    void write(std::uint64_t generation, Write&& write) {
      std::lock_guard lock(writer_mutex);
      if (generation < writer) return;
      writer = generation;
      std::forward<Write>(write)();
    }
    // The generation whose playing loop (outside a loop region) had to draw a frame the warmer had
    // not cached: that generation's warmer has fallen behind the playhead and stands aside, and the
    // loop may take over its decoders (nearer_decoder), which stand where the loop now needs to
    // decode while its own stand where it last drew. 0 when none.
    std::atomic<std::uint64_t> warmer_aside{0};
    bool warmer_stands_aside(std::uint64_t generation) const noexcept { return warmer_aside.load() == generation; }
    // Whether `need` of work can be done before the loop's next tick: always while no loop plays;
    // while one plays, only when it is waiting for a tick that is at least `need` away.
    bool leaves(std::chrono::steady_clock::duration need) const noexcept {
      if (!playing.load()) return true;
      if (behind.load()) return false;
      const std::int64_t until = idle_until.load();
      if (until == 0) return false;
      return std::chrono::steady_clock::now() + need <=
             std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(until));
    }

   private:
    std::mutex writer_mutex;
    std::uint64_t writer = 0;  // the generation whose loop wrote last
  };
  LoopPace pace;
  // The share of a tick's period that must be left before the next tick for the playing frame
  // loop to keep a picture it draws outside a loop region (keeps_drawn_picture). Tests lower it
  // (minus infinity keeps every such picture, whatever the pace).
  std::atomic<double> keep_spare_share{0.25};
  void mark_first_frame_shown(std::uint64_t generation_sequence) noexcept {
    std::uint64_t seen = shown_sequence.load();
    while (seen < generation_sequence && !shown_sequence.compare_exchange_weak(seen, generation_sequence)) {
    }
  }
};

// What `restart_engine` hands to one generation's frame loop.
struct Generation {
  std::shared_ptr<const EngineSnapshot> snapshot;
  std::uint64_t sequence = 0;  // this generation's number
  std::int64_t start_frame = 0;
  bool start_playing = false;
  bool loop_enabled = false;
  std::optional<model::LoopRegion> loop_region;
  // Whether the warmer fills a loop region (fills_a_region), worked out once for the generation.
  bool fills_region = false;
  double volume = 0.8;
  double speed = 1.0;
  model::VideoTrackUiStates video_track_states;
  model::AudioTrackUiStates audio_track_states;
};

}  // namespace velto::engine

namespace velto {

// Registered (behind EngineLock, main/program_states.h) as the `engine` state of the commands.
class EngineState {
 public:
  EngineState(Runtime& runtime, EventSink& events, std::shared_ptr<engine::AudioPlayback> audio,
              std::shared_ptr<engine::EngineGpu> gpu);
  EngineState(const EngineState&) = delete;
  EngineState& operator=(const EngineState&) = delete;

  // The pushed state, replaced whole by each push. `project` and `library` are kept, not read.
  model::Project project;
  model::Library library;
  model::MediaPool media_pool;
  std::vector<model::Timeline> timelines;
  std::vector<model::NodeGraph> node_graphs;
  model::VideoTrackUiStates video_track_states;
  model::AudioTrackUiStates audio_track_states;
  std::optional<model::LoopRegion> loop_region;
  bool loop_enabled = false;
  double volume = 0.8;  // no command changes these two
  double speed = 1.0;

  // Aborts and forgets the running tasks and raises the sequence number; returns the new value.
  std::uint64_t take_engine_tasks();
  // take_engine_tasks, then a fresh frame loop and a fresh cache warmer on a snapshot of the
  // pushed state, starting from the current frame and playing flag. Never waits.
  void restart_engine();
  // For a change that leaves the picture alone (the audio track states, and the project and
  // library, which the engine keeps but does not read): while a frame loop plays, it goes on under
  // a new sequence number with the current audio track states, its decodes, its clock and its
  // sound untouched; otherwise restart_engine.
  void restart_engine_keeping_picture();
  // Seek and the transport's start and stop: the next playing generation starts a clock of its own.
  void stop_playback_clock();
  // A seek while the frame loop has not yet shown its first frame: stores the playhead and hands
  // the loop the frame and a new sequence number (EngineShared::seeking_loop); false (nothing
  // done) when there is no such loop, and the seek restarts the engine.
  bool hand_seek_to_frame_loop(std::int64_t frame);
  // Drops the decoders of (track, asset) pairs that the first timeline's video and image clips no
  // longer use.
  void prune_decoders();
  void set_frame_cache_budget(std::uint32_t mb);
  void clear_frame_cache();
  void clear_drawn_clips();
  // The GPU frame cache, through the engine's GPU.
  void clear_cached_frames();

  std::int64_t current_frame() const;
  void store_current_frame(std::int64_t frame);
  // Clamps the current frame below the first timeline's end (an end of 0 or below leaves it).
  void clamp_current_frame_to_end();
  bool is_playing() const;
  void set_playing(bool playing);
  std::uint64_t sequence() const;

  const std::shared_ptr<engine::EngineShared>& shared() const { return shared_; }

 private:
  // Under the generation lock, before a command writes the playhead or the playing flag: the
  // running tasks' acts no longer land, so none of them can overwrite the command's value before
  // the restart that follows replaces them.
  void retire_running_tasks();

  std::shared_ptr<engine::EngineShared> shared_;
  TaskHandle frame_loop_task_;
  TaskHandle warmer_task_;  // the cache warmer of the same generation
};

}  // namespace velto
