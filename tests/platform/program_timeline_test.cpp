// The Edit page's timeline of the real program, driven by real pointer input under an X server
// (ctest runs this suite through xvfb-run): the first click on the ruler after a library clip's
// drop moves the playhead, a clip dragged on the timeline moves what the preview shows, and
// playing moves the playhead with the engine's frames.

#include <gtest/gtest.h>

#include <cstdlib>

#include "program_suite.h"

namespace velto {
namespace {

using testing::close_to;
using testing::describe;
using testing::Probed;
using testing::with_title;

class ProgramTimeline : public ProgramSuite {};

TEST_F(ProgramTimeline, ClickAfterADropAndDraggedClipMoveThePreviewAndPlayMovesThePlayhead) {
  if (kProgram.empty()) GTEST_SKIP() << "the program was not built (no web interface)";
  auto w = start({dialog_answers_clip()});
  ASSERT_FALSE(w->window().empty()) << w->diagnostics();
  auto clip = put_clip_on_timeline(*w);
  ASSERT_TRUE(clip);
  const auto lanes = w->elements("lane");
  ASSERT_EQ(lanes.size(), 1u);
  const Probed lane = lanes.front();
  ASSERT_GT(clip->x, lane.x + 40) << clip->x;

  // The first click after the drop, on the ruler over the clip's red first half, moves the playhead
  // there, and the preview shows the clip.
  auto ruler = w->wait_for("ruler", [](const Probed&) { return true; });
  ASSERT_TRUE(ruler) << w->layout().dump();
  const int over_clip = clip->x + 40;
  w->click(over_clip, ruler->cy());
  EXPECT_TRUE(w->wait_for("playhead", [&](const Probed& p) { return std::abs(p.x - over_clip) <= 3; }))
      << "the ruler clicked at " << over_clip << ": " << w->layout()["playhead"].dump();
  EXPECT_TRUE(preview_shows(*w, kRed));

  // Back at the start (frame 0), before the clip, the preview shows no clip.
  w->click(ruler->x + 1, ruler->cy());
  EXPECT_TRUE(w->wait_for("playhead", [&](const Probed& p) { return std::abs(p.x - lane.x) <= 3; }))
      << w->layout()["playhead"].dump();
  EXPECT_TRUE(preview_shows(*w, {0, 0, 0}));
  w->keep_screenshot("program-timeline-dropped");

  // Dragged to the start, the clip is under the playhead: the preview shows its first frame.
  w->drag(clip->cx(), clip->cy(), clip->cx() - (clip->x - lane.x), clip->cy());
  auto moved = w->wait_for("clip", [&](const Probed& p) { return std::abs(p.x - lane.x) <= 2; });
  ASSERT_TRUE(moved) << w->layout()["clip"].dump();
  EXPECT_TRUE(preview_shows(*w, kRed));
  w->keep_screenshot("program-timeline-moved");

  // Playing: the engine's frames move the playhead along the ruler and the preview on to the
  // clip's green second half.
  auto playhead = w->wait_for("playhead", [](const Probed&) { return true; });
  ASSERT_TRUE(playhead);
  const int start_x = playhead->x;
  auto play = w->wait_for("button", with_title("Play"));
  ASSERT_TRUE(play);
  w->click(play->cx(), play->cy());
  EXPECT_TRUE(w->wait_for("button", with_title("Pause")));
  EXPECT_TRUE(w->wait_for("playhead", [&](const Probed& p) { return p.x > start_x + 40; }))
      << w->layout()["playhead"].dump() << w->diagnostics();
  EXPECT_TRUE(preview_shows(*w, kGreen));
  w->keep_screenshot("program-timeline-playing");
  // Past the clip's middle (two seconds, 160 pixels at 80 pixels a second), the time says so.
  auto past_middle = w->wait_for("playhead", [&](const Probed& p) { return p.x >= start_x + 160; });
  ASSERT_TRUE(past_middle);
  auto time = w->wait_for("transportTime", [](const Probed& p) { return p.text.rfind("00:0", 0) == 0; });
  ASSERT_TRUE(time);
  EXPECT_NE(time->text.find(" / 00:04"), std::string::npos) << time->text;
  EXPECT_EQ(w->host().terminate(), 0) << w->diagnostics();
}

}  // namespace
}  // namespace velto
