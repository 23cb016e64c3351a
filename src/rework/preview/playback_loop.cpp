#include "rework/preview/playback_loop.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "model/float_format.h"
#include "rework/preview/decode_jobs.h"
#include "runtime/timer.h"

namespace velto::preview {

namespace {

constexpr auto kProgressEvery = std::chrono::milliseconds(100);

std::string json_number(double value) { return std::isfinite(value) ? model::format_float(value) : "null"; }

// Emits unless the playback was stopped: a stopped playback emits nothing.
void emit_progress(const PlaybackRun& run, double t) {
  if (run.events == nullptr) return;
  run.stop->unless_stopped([&] { run.events->emit("preview-progress", json_number(t)); });
}

}  // namespace

asio::awaitable<void> preview_playback_loop(PlaybackRun run) {
  using namespace std::chrono;
  const auto period = duration_cast<Clock::duration>(duration<double>(1.0 / std::max(run.rate, 1.0)));
  const Clock::time_point started = Clock::now();
  Clock::time_point deadline = started;
  Clock::time_point last_report = started - kProgressEvery;

  for (;;) {
    if (run.stop->stopped()) co_return;
    // The tick's instant: both the media time and the progress pacing are read from it, so
    // reported times are at least 100 ms apart.
    const Clock::time_point now = Clock::now();
    const double t = run.start_seconds + duration<double>(now - started).count();
    if (t >= run.end_seconds) break;
    const std::int64_t index = frame_index_at(t, run.rate);
    if (run.decoder) {
      auto job = [decoder = run.decoder, t] { return playback_decode_task(*decoder, t); };
      auto finished = co_await run.runtime->run_blocking(std::move(job));
      if (run.stop->stopped()) co_return;
      // The program quits: the task was aborted while it waited, or the decode gave up. Nothing
      // more is shown, written or emitted.
      if (!finished && Runtime::stopped_waiting(finished.error_value())) co_return;
      if (finished && !*finished && finished->error() == media::kDecodeStopped) co_return;
      if (!finished) {
        std::fprintf(stderr, "preview playback: decode task did not complete: %s\n", finished.error().c_str());
        break;
      }
      if (!*finished) {
        std::fprintf(stderr, "preview playback: decode error: %s\n", finished->error().c_str());
        break;
      }
      const media::DecodedFrame& picture = *finished->value();
      run.screen->show_media_preview(picture.pixels, picture.width, picture.height, run.decoder->orientation);
    }
    run.counter->exchange(index);
    if (now - last_report >= kProgressEvery) {
      emit_progress(run, t);
      last_report = now;
    }
    deadline += period;
    if (!co_await sleep_until(deadline)) co_return;
  }
  // The end time and the end together: a stop either comes before both or after both.
  if (run.events == nullptr) co_return;
  run.stop->unless_stopped([&] {
    run.events->emit("preview-progress", json_number(run.end_seconds));
    run.events->emit("preview-ended", "null");
  });
}

}  // namespace velto::preview
