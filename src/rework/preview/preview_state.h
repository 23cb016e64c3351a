#pragma once
// The media page's preview of one file outside any timeline: show the frame at a time, play a
// range in real time with its sound, stop. Frames go to a PreviewScreen; sound goes through an
// audio pump on the output mixer; progress goes to the page as `preview-progress` (the media
// time in seconds, at most every 100 ms, the last one exactly the end time) and `preview-ended`.
//
// One per process, registered as the `preview` state. Decoders stay open per path (the text as
// received) for the few most recently used paths (kKeptDecoders); older ones are closed on the
// blocking pool once nothing uses them. At most one playback runs: every operation first stops
// the registered one, and a stopped playback emits nothing more.
//
// Order: each command takes a turn when it arrives (take_turn, on the thread that sees the
// commands in the order the page sent them), and the commands take effect in that order however
// their work interleaves: a playback is ended by any command of a later turn, also one that
// arrived while the playback was still opening its decoder (it then never starts), and a picture
// never replaces one of a later turn. The overloads without a turn take one when called.
//
// Threads: preview_seek and preview_play are awaited in runtime tasks; stop_preview_playback and
// preview_pause from any thread (the main thread for the command). FFmpeg work runs on the
// blocking pool only.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "base/event_sink.h"
#include "base/result.h"
#include "rework/audio_output/audio_mixer.h"
#include "rework/audio_output/audio_pump.h"
#include "rework/preview/decode_jobs.h"
#include "rework/preview/ordered_screen.h"
#include "rework/preview/playback_stop.h"
#include "rework/preview/preview_screen.h"
#include "rework/preview/recent_decoders.h"
#include "runtime/runtime.h"
#include "runtime/task.h"

namespace velto::preview {

// The text of a blocking job that did not complete; `description` says why.
std::string task_failed_text(const std::string& description);

}  // namespace velto::preview

namespace velto {

class PreviewState {
 public:
  // Paths whose decoders stay open.
  static constexpr std::size_t kKeptDecoders = 4;

  // A command's place in the order of arrival; later turns are greater.
  using Turn = std::uint64_t;

  // `events` may be null (events dropped) and must outlive the state, as must `runtime`.
  PreviewState(Runtime& runtime, EventSink* events, std::shared_ptr<preview::PreviewScreen> screen,
               std::shared_ptr<audio::AudioMixer> mixer);
  ~PreviewState();  // silences a registered playback's sound
  PreviewState(const PreviewState&) = delete;
  PreviewState& operator=(const PreviewState&) = delete;

  // The next turn. Any thread, never blocks.
  Turn take_turn() { return next_turn_.fetch_add(1, std::memory_order_relaxed) + 1; }

  // Ends the registered playback, if any: its task stops (emitting nothing more once this has
  // returned) and its sound stops. A blocking decode it started runs to its end and is dropped.
  void stop_preview_playback();

  // The decoder opened for `path`, or a new one opened on the blocking pool. Errors: the video
  // decoder's texts; a job that does not complete gives task_failed_text.
  asio::awaitable<Result<std::shared_ptr<preview::SharedDecoder>>> preview_open_decoder(std::string path);

  // Stops the playback of an earlier turn, then shows the frame at round(max(seconds, 0) × rate).
  asio::awaitable<Result<void>> preview_seek(Turn turn, std::string path, double seconds);
  asio::awaitable<Result<void>> preview_seek(std::string path, double seconds) {
    return preview_seek(take_turn(), std::move(path), seconds);
  }

  // Stops the playback of an earlier turn, then starts playing [start, end) with the file's
  // sound; completes once the playback has started, or at once (answering no error) when a command
  // of a later turn has begun meanwhile. A file without video plays its sound (if any) on a 30 Hz
  // clock.
  asio::awaitable<Result<void>> preview_play(Turn turn, std::string path, double start_seconds, double end_seconds);
  asio::awaitable<Result<void>> preview_play(std::string path, double start_seconds, double end_seconds) {
    return preview_play(take_turn(), std::move(path), start_seconds, end_seconds);
  }

  // Stops the playback of an earlier turn, also one still starting.
  void preview_pause(Turn turn) { (void)begin(turn); }
  void preview_pause() { preview_pause(take_turn()); }

  // Paths whose decoders are open now (for tests).
  std::size_t open_decoder_count();

 private:
  struct Playback {
    Turn turn = 0;
    TaskHandle task;                             // empty while the task is being spawned
    audio::StopFlag audio_stop;                  // null without sound
    std::shared_ptr<preview::PlaybackStop> stop;  // stopped before the task is aborted
  };
  static void end(Playback& playback);
  // Marks `turn` as begun and ends a registered playback of an earlier turn. False when a command
  // of a later turn has begun already.
  bool begin(Turn turn);

  Runtime& runtime_;
  EventSink* events_;
  std::shared_ptr<preview::OrderedScreen> screen_;
  std::shared_ptr<audio::AudioMixer> mixer_;
  std::atomic<Turn> next_turn_{0};

  std::mutex decoders_mutex_;  // held for one look-up or one insertion, never while opening
  preview::RecentDecoders<preview::SharedDecoder> decoders_{kKeptDecoders};

  std::mutex slot_mutex_;  // held only to take or store the playback and the begun turn
  std::optional<Playback> slot_;
  Turn begun_ = 0;  // the latest turn that has begun
};

}  // namespace velto
