// The media page's preview commands. Each first stops the running preview playback of an earlier
// turn and its sound (PreviewState does that before anything that can fail); the turn was taken
// when the request arrived, so the commands take effect in the order the page sent them.
// preview_seek and preview_play run as tasks and reject with the preview's error text;
// preview_pause runs on the main thread and only takes the playback slot for a moment.

#include <cstdint>
#include <utility>

#include "main/handlers/handler_context.h"
#include "rework/preview/preview_state.h"

namespace velto {

namespace {

CommandOutcome outcome_of(const Result<void>& done) {
  return done ? CommandOutcome::null() : CommandOutcome::reject(done.error());
}

}  // namespace

std::uint64_t take_preview_turn(PreviewState& preview) { return preview.take_turn(); }

void install_preview_handlers(ProgramHandlers& h, const HandlerContext&) {
  using P = ProgramHandlers::Preview;
  h.preview_seek = [](P preview, model::PreviewSeekArgs args) -> asio::awaitable<CommandOutcome> {
    const Result<void> done = co_await preview->preview_seek(preview.turn, std::move(args.path), args.seconds);
    co_return outcome_of(done);
  };
  h.preview_play = [](P preview, model::PreviewPlayArgs args) -> asio::awaitable<CommandOutcome> {
    const Result<void> done =
        co_await preview->preview_play(preview.turn, std::move(args.path), args.start_seconds, args.end_seconds);
    co_return outcome_of(done);
  };
  h.preview_pause = [](P preview) {
    preview->preview_pause(preview.turn);
    return CommandOutcome::null();
  };
}

}  // namespace velto
