#pragma once
// The media page's preview of one file outside any timeline: show the frame at a time, play a
// range in real time with its sound, stop. Frames go to a PreviewScreen; sound goes through an
// audio pump on the output mixer; progress goes to the page as `preview-progress` (the media
// time in seconds, at most every 100 ms, the last one exactly the end time) and `preview-ended`.
//
// One per process, registered as the `preview` state. Decoders stay open per path (the text as
// received) for the life of the process. At most one playback runs: every operation first stops
// the registered one, and a stopped playback emits nothing more.
//
// Threads: preview_seek and preview_play are awaited in runtime tasks; stop_preview_playback and
// preview_pause from any thread (the main thread for the command). FFmpeg work runs on the
// blocking pool only.

#include <atomic>
#include <cstdint>
#include <map>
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
#include "rework/preview/preview_screen.h"
#include "runtime/runtime.h"
#include "runtime/task.h"

namespace velto::preview {

// The text of a blocking job that did not complete; `description` says why.
std::string task_failed_text(const std::string& description);

}  // namespace velto::preview

namespace velto {

class PreviewState {
 public:
  // `events` may be null (events dropped) and must outlive the state, as must `runtime`.
  PreviewState(Runtime& runtime, EventSink* events, std::shared_ptr<preview::PreviewScreen> screen,
               std::shared_ptr<audio::AudioMixer> mixer);
  ~PreviewState();  // silences a registered playback's sound
  PreviewState(const PreviewState&) = delete;
  PreviewState& operator=(const PreviewState&) = delete;

  // Ends the registered playback, if any: its task stops (emitting nothing more) and its sound
  // stops. A blocking decode it started runs to its end and is dropped.
  void stop_preview_playback();

  // The decoder opened for `path`, or a new one opened on the blocking pool. Errors: the video
  // decoder's texts; a job that does not complete gives task_failed_text.
  asio::awaitable<Result<std::shared_ptr<preview::SharedDecoder>>> preview_open_decoder(std::string path);

  // Stops the playback, then shows the frame at round(max(seconds, 0) × rate).
  asio::awaitable<Result<void>> preview_seek(std::string path, double seconds);

  // Stops the playback, then starts playing [start, end) with the file's sound; completes once
  // the playback has started. A file without video plays its sound (if any) on a 30 Hz clock.
  asio::awaitable<Result<void>> preview_play(std::string path, double start_seconds, double end_seconds);

  void preview_pause() { stop_preview_playback(); }

 private:
  struct Playback {
    TaskHandle task;
    audio::StopFlag audio_stop;                  // null without sound
    std::shared_ptr<std::atomic<bool>> stopped;  // set before the task is aborted
  };
  static void end(Playback& playback);

  Runtime& runtime_;
  EventSink* events_;
  std::shared_ptr<preview::PreviewScreen> screen_;
  std::shared_ptr<audio::AudioMixer> mixer_;

  std::mutex decoders_mutex_;  // held for one look-up or one insertion, never while opening
  std::map<std::string, std::shared_ptr<preview::SharedDecoder>> decoders_;

  std::mutex slot_mutex_;  // held only to take or store the playback
  std::optional<Playback> slot_;
};

}  // namespace velto
