// The preview's pictures in the order of the commands' turns: a picture of an earlier turn never
// replaces a later one, and a stopped playback shows nothing.

#include <atomic>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "rework/preview/ordered_screen.h"

namespace velto::preview {
namespace {

class Recorder final : public PreviewScreen {
 public:
  void show_media_preview(std::span<const std::uint8_t> pixels, std::uint32_t, std::uint32_t,
                          base::PictureOrientation) override {
    shown.push_back(pixels.empty() ? 0 : pixels[0]);
  }
  std::vector<std::uint8_t> shown;  // the first byte of each picture: its turn in these tests
};

TEST(OrderedScreen, PicturesFollowTheTurnsOfTheirCommands) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> turns;  // in the order the pictures arrive
    std::vector<std::uint8_t> shown;
  };
  const std::vector<Case> cases = {
      {"in order", {1, 2, 3}, {1, 2, 3}},
      {"a slow earlier seek finishes last", {2, 1}, {2}},
      {"a playback's pictures share its turn", {3, 3, 3, 2, 4, 3}, {3, 3, 3, 4}},
  };
  for (const Case& c : cases) {
    auto recorder = std::make_shared<Recorder>();
    OrderedScreen screen(recorder);
    for (std::uint8_t turn : c.turns) {
      const std::uint8_t pixel[4] = {turn, 0, 0, 255};
      screen.show(turn, nullptr, pixel, 1, 1, {});
    }
    EXPECT_EQ(recorder->shown, c.shown) << c.name;
  }
}

TEST(OrderedScreen, AStoppedPlaybackShowsNothingMore) {
  auto recorder = std::make_shared<Recorder>();
  auto screen = std::make_shared<OrderedScreen>(recorder);
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  auto playback = playback_screen(screen, 5, stopped);
  const std::uint8_t pixel[4] = {5, 0, 0, 255};
  playback->show_media_preview(pixel, 1, 1, {});
  stopped->store(true);
  playback->show_media_preview(pixel, 1, 1, {});
  EXPECT_EQ(recorder->shown, (std::vector<std::uint8_t>{5}));
}

}  // namespace
}  // namespace velto::preview
