#include "rework/preview/ordered_screen.h"

#include <utility>

namespace velto::preview {

namespace {

class PlaybackScreen final : public PreviewScreen {
 public:
  PlaybackScreen(std::shared_ptr<OrderedScreen> ordered, std::uint64_t turn,
                 std::shared_ptr<const std::atomic<bool>> stopped)
      : ordered_(std::move(ordered)), turn_(turn), stopped_(std::move(stopped)) {}
  void show_media_preview(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                          base::PictureOrientation orientation) override {
    ordered_->show(turn_, stopped_.get(), pixels, width, height, orientation);
  }

 private:
  std::shared_ptr<OrderedScreen> ordered_;
  std::uint64_t turn_;
  std::shared_ptr<const std::atomic<bool>> stopped_;
};

}  // namespace

void OrderedScreen::show(std::uint64_t turn, const std::atomic<bool>* stopped, std::span<const std::uint8_t> pixels,
                         std::uint32_t width, std::uint32_t height, base::PictureOrientation orientation) {
  std::lock_guard lock(mutex_);
  // A stop sets the flag before the stopping command shows anything, and that command's picture
  // waits here for this one: a stopped playback's picture never lands on top of it.
  if (stopped != nullptr && stopped->load(std::memory_order_acquire)) return;
  if (turn < shown_turn_) return;
  shown_turn_ = turn;
  screen_->show_media_preview(pixels, width, height, orientation);
}

std::shared_ptr<PreviewScreen> playback_screen(std::shared_ptr<OrderedScreen> ordered, std::uint64_t turn,
                                               std::shared_ptr<const std::atomic<bool>> stopped) {
  return std::make_shared<PlaybackScreen>(std::move(ordered), turn, std::move(stopped));
}

}  // namespace velto::preview
