#include "rework/preview/preview_state.h"

#include <utility>

#include "rework/preview/decode_jobs.h"
#include "rework/preview/playback_loop.h"
#include "rework/video/stream_kinds.h"

namespace velto::preview {

std::string task_failed_text(const std::string& description) {
  return "preview background task panicked: " + description;
}

}  // namespace velto::preview

namespace velto {

using preview::SharedDecoder;

PreviewState::PreviewState(Runtime& runtime, EventSink* events, std::shared_ptr<preview::PreviewScreen> screen,
                           std::shared_ptr<audio::AudioMixer> mixer)
    : runtime_(runtime),
      events_(events),
      screen_(std::make_shared<preview::OrderedScreen>(std::move(screen))),
      mixer_(std::move(mixer)) {}

PreviewState::~PreviewState() {
  // The runtime may be gone by now (its shutdown ended the task): only the sound is stopped here.
  std::lock_guard lock(slot_mutex_);
  if (slot_) {
    slot_->stop->stop();
    if (slot_->audio_stop) slot_->audio_stop->exchange(true);
  }
}

void PreviewState::end(Playback& playback) {
  playback.stop->stop();
  playback.task.abort();
  if (playback.audio_stop) playback.audio_stop->exchange(true);
}

void PreviewState::stop_preview_playback() {
  std::optional<Playback> taken;
  {
    std::lock_guard lock(slot_mutex_);
    taken.swap(slot_);
  }
  if (taken) end(*taken);
}

bool PreviewState::begin(Turn turn) {
  std::optional<Playback> taken;
  bool latest = false;
  {
    std::lock_guard lock(slot_mutex_);
    if (turn > begun_) begun_ = turn;
    latest = turn == begun_;
    if (slot_ && slot_->turn < turn) taken.swap(slot_);
  }
  if (taken) end(*taken);
  return latest;
}

std::size_t PreviewState::open_decoder_count() {
  std::lock_guard lock(decoders_mutex_);
  return decoders_.size();
}

asio::awaitable<Result<std::shared_ptr<SharedDecoder>>> PreviewState::preview_open_decoder(std::string path) {
  {
    std::lock_guard lock(decoders_mutex_);
    if (auto found = decoders_.find(path)) co_return found;
  }
  auto job = [path]() -> Result<std::shared_ptr<SharedDecoder>> {
    Result<media::VideoDecoder> opened = media::VideoDecoder::open(path);
    if (!opened) return std::move(opened).take_error();
    return std::make_shared<SharedDecoder>(std::move(*opened));
  };
  auto finished = co_await runtime_.run_blocking(std::move(job));
  // A job that does not complete answers with the task-failure text rather than leaving the
  // command unanswered.
  if (!finished) co_return fail(preview::task_failed_text(finished.error()));
  if (!*finished) co_return std::move(*finished).take_error();
  preview::RecentDecoders<SharedDecoder>::Stored stored;
  {
    std::lock_guard lock(decoders_mutex_);
    // Another command may have opened the same path meanwhile: the stored decoder wins.
    stored = decoders_.store(std::move(path), std::move(finished->value()));
  }
  if (!stored.released.empty()) {
    // Closing a decoder joins its threads: on the blocking pool, like opening it. Nobody else
    // holds these, so they close there.
    auto close = [released = std::move(stored.released)]() mutable { released.clear(); };
    (void)co_await runtime_.run_blocking(std::move(close));
  }
  co_return std::move(stored.value);
}

asio::awaitable<Result<void>> PreviewState::preview_seek(Turn turn, std::string path, double seconds) {
  (void)begin(turn);
  auto decoder = co_await preview_open_decoder(std::move(path));
  if (!decoder) co_return std::move(decoder).take_error();
  auto job = [shared = *decoder, seconds] { return preview::preview_decode_task(*shared, seconds); };
  auto finished = co_await runtime_.run_blocking(std::move(job));
  if (!finished) co_return fail(preview::task_failed_text(finished.error()));
  if (!*finished) co_return std::move(*finished).take_error();
  const media::DecodedFrame& picture = *finished->value();
  screen_->show(turn, nullptr, picture.pixels, picture.width, picture.height, (*decoder)->orientation);
  co_return Result<void>{};
}

asio::awaitable<Result<void>> PreviewState::preview_play(Turn turn, std::string path, double start_seconds,
                                                         double end_seconds) {
  // A command of a later turn has begun: this playback would be ended at once.
  if (!begin(turn)) co_return Result<void>{};
  auto probe = [path] { return media::probe_stream_kinds(path); };
  auto probed = co_await runtime_.run_blocking(std::move(probe));
  if (!probed) co_return fail(preview::task_failed_text(probed.error()));
  if (!*probed) co_return std::move(*probed).take_error();
  const media::StreamKinds kinds = probed->value();

  std::shared_ptr<SharedDecoder> decoder;
  double rate = 30.0;
  if (kinds.has_video) {
    auto opened = co_await preview_open_decoder(path);
    if (!opened) co_return std::move(opened).take_error();
    decoder = std::move(*opened);
    auto read_rate = [decoder] { return preview::read_decoder_rate(*decoder); };
    auto read = co_await runtime_.run_blocking(std::move(read_rate));
    if (read) rate = *read;
  }

  auto superseded = [&] {
    std::lock_guard lock(slot_mutex_);
    return turn < begun_;
  };
  if (superseded()) co_return Result<void>{};

  const std::int64_t start_index = preview::frame_index_at(start_seconds < 0.0 ? 0.0 : start_seconds, rate);
  auto counter = std::make_shared<std::atomic<std::int64_t>>(start_index);
  audio::StopFlag audio_stop;
  if (kinds.has_audio) {
    auto pump = audio::start_audio_pump(
        audio::PumpParams{mixer_, path, start_seconds, 1.0, counter, start_index, rate, 1.0});
    if (!pump) co_return std::move(pump).take_error();
    audio_stop = std::move(*pump);
  }

  // Registered before its task is spawned, so that a command of a later turn arriving from here on
  // finds it and ends it; checked against the begun turn in the same step.
  auto stop = std::make_shared<preview::PlaybackStop>();
  std::optional<Playback> ended;
  {
    std::lock_guard lock(slot_mutex_);
    if (turn < begun_) {
      ended.emplace(Playback{turn, TaskHandle{}, std::move(audio_stop), stop});
    } else {
      // Nothing of an earlier turn can be registered after our begin, but a playback left there
      // would lose its stop: end it.
      ended = std::exchange(slot_, Playback{turn, TaskHandle{}, audio_stop, stop});
    }
  }
  if (ended) end(*ended);
  if (stop->stopped()) co_return Result<void>{};

  // The screen checks the flag alone, under its own lock (an alias sharing the stop's life).
  std::shared_ptr<const std::atomic<bool>> stopped_flag(stop, &stop->flag());
  preview::PlaybackRun run{&runtime_, events_, preview::playback_screen(screen_, turn, std::move(stopped_flag)),
                           decoder, start_seconds, end_seconds, counter, rate, stop};
  TaskHandle task = runtime_.spawn([run = std::move(run)]() -> asio::awaitable<void> {
    co_await preview::preview_playback_loop(run);
  });
  bool kept = false;
  {
    std::lock_guard lock(slot_mutex_);
    if (slot_ && slot_->stop == stop) {
      slot_->task = task;
      kept = true;
    }
  }
  // Ended while being spawned: the task sees its stopped flag and shows and emits nothing.
  if (!kept) task.abort();
  co_return Result<void>{};
}

}  // namespace velto
