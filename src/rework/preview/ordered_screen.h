#pragma once
// Keeps the preview's pictures in the order of the commands that made them. Each picture carries
// the turn of its command (PreviewState::take_turn, in the order the page sent the commands); one
// from an earlier turn than the picture last shown, or from a playback that was stopped, is
// dropped. Shows one picture at a time, so that the check and the showing are one step.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "rework/preview/preview_screen.h"

namespace velto::preview {

class OrderedScreen {
 public:
  explicit OrderedScreen(std::shared_ptr<PreviewScreen> screen) : screen_(std::move(screen)) {}

  // `stopped` may be null (a seek's picture). Any thread; holds the showing lock while it shows.
  void show(std::uint64_t turn, const std::atomic<bool>* stopped, std::span<const std::uint8_t> pixels,
            std::uint32_t width, std::uint32_t height, base::PictureOrientation orientation);

 private:
  std::shared_ptr<PreviewScreen> screen_;
  std::mutex mutex_;
  std::uint64_t shown_turn_ = 0;
};

// The screen a playback of `turn` shows its pictures on, through `ordered`; once `stopped` is set
// it shows nothing more.
std::shared_ptr<PreviewScreen> playback_screen(std::shared_ptr<OrderedScreen> ordered, std::uint64_t turn,
                                               std::shared_ptr<const std::atomic<bool>> stopped);

}  // namespace velto::preview
