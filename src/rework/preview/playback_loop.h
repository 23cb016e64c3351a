#pragma once
// The media-page preview's playback task: shows the frame for the clock's time at each tick of
// the file's frame rate, reports progress at most every 100 ms, and ends at the end time with a
// last progress event carrying the end time itself, then `preview-ended`. A decode failure ends it
// the same way after a "preview playback: " line on standard error. Once `stop` is stopped, or
// once the program quits (the runtime's shutdown), it shows, writes and emits nothing more; the
// last progress and the end are emitted in one step, so a stopped playback never reports its end.

#include <atomic>
#include <cstdint>
#include <memory>

#include <asio/awaitable.hpp>

#include "base/event_sink.h"
#include "rework/preview/playback_stop.h"
#include "rework/preview/preview_screen.h"
#include "runtime/runtime.h"

namespace velto::preview {

struct SharedDecoder;

struct PlaybackRun {
  Runtime* runtime = nullptr;
  EventSink* events = nullptr;  // null: events dropped
  std::shared_ptr<PreviewScreen> screen;
  std::shared_ptr<SharedDecoder> decoder;  // null: no video, the clock only
  double start_seconds = 0.0;
  double end_seconds = 0.0;
  std::shared_ptr<std::atomic<std::int64_t>> counter;  // the frame being played, for the audio pump
  double rate = 30.0;
  std::shared_ptr<PlaybackStop> stop;
};

asio::awaitable<void> preview_playback_loop(PlaybackRun run);

}  // namespace velto::preview
