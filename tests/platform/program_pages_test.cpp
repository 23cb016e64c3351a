// The real program's window at another size and on its empty pages, driven by real pointer input
// under an X server (ctest runs this suite through xvfb-run on a screen larger than full HD): a
// library clip dropped on a lane low in a tall window lands there, and the Color, Mixing and
// Deliver pages paint their area instead of showing the engine's last preview picture.

#include <gtest/gtest.h>

#include <string>

#include "program_suite.h"

namespace velto {
namespace {

using testing::close_to;
using testing::describe;
using testing::mean_colour;
using testing::Probed;

class ProgramPages : public ProgramSuite {};

TEST_F(ProgramPages, ClipDropsOnALaneLowInAWindowMadeTaller) {
  if (kProgram.empty()) GTEST_SKIP() << "the program was not built (no web interface)";
  auto w = start({dialog_answers_clip()});
  ASSERT_FALSE(w->window().empty()) << w->diagnostics();
  // A first drop at the window's starting size (1280 × 800).
  ASSERT_TRUE(put_clip_on_timeline(*w));

  // Full HD: the navigation moves to the new bottom edge, and the timeline's lane lies below the
  // 800 pixels the window had before. A second drop there, after the first clip, lands.
  w->resize(1920, 1080);
  ASSERT_TRUE(w->wait_for("nav", [](const Probed& p) { return p.y > 1000; })) << w->layout()["nav"].dump();
  auto lane = w->wait_for("lane", [](const Probed& p) { return p.y > 800; });
  ASSERT_TRUE(lane) << w->layout()["lane"].dump();
  auto library_clip = w->wait_for("libraryClip", [](const Probed& p) { return p.text.find("red_then_green") != std::string::npos; });
  ASSERT_TRUE(library_clip);
  ASSERT_TRUE(drop_library_clip(*w, *library_clip, *lane, lane->x + 600));
  const auto clips = w->elements("clip");
  ASSERT_EQ(clips.size(), 2u) << w->layout()["clip"].dump();
  EXPECT_GT(clips.back().y, 800);
  EXPECT_GT(clips.back().x, clips.front().x + clips.front().w - 2);
  w->wait_for_screen([](const std::string&) { return true; });
  w->keep_screenshot("program-pages-tall-dropped");
  EXPECT_EQ(w->host().terminate(), 0) << w->diagnostics();
}

TEST_F(ProgramPages, EmptyPagesHideTheLastPreviewPicture) {
  if (kProgram.empty()) GTEST_SKIP() << "the program was not built (no web interface)";
  auto w = start({dialog_answers_clip()});
  ASSERT_FALSE(w->window().empty()) << w->diagnostics();
  ASSERT_NO_FATAL_FAILURE(put_clip_at_start(*w));
  const Probed preview = w->elements("preview").front();

  // The engine keeps its last picture in the preview rectangle; these pages paint over it with
  // the page's base background (the dark theme's #141414).
  const testing::Rgb base{0x14, 0x14, 0x14};
  for (const char* page : {"Color", "Mixing", "Deliver"}) {
    open_page(*w, page);
    testing::Rgb seen{};
    EXPECT_TRUE(w->wait_until([&] { return w->elements("preview").empty(); }));
    EXPECT_TRUE(w->wait_for_screen([&](const std::string& png) {
      seen = mean_colour(png, preview.x + preview.w / 4, preview.y + preview.h / 4, preview.w / 2, preview.h / 2);
      return close_to(seen, base, 6);
    })) << page << " shows " << describe(seen) << " where the preview was";
    w->keep_screenshot(std::string("program-pages-") + page);
  }
  EXPECT_EQ(w->host().terminate(), 0) << w->diagnostics();
}

}  // namespace
}  // namespace velto
