// The Media page of the real program, driven by real pointer input under an X server (ctest runs
// this suite through xvfb-run): a clip imported through the open dialog (answered by the shell's
// test seam) shows its thumbnail in the pool, and selecting it shows its frame in the preview.

#include <gtest/gtest.h>

#include "program_suite.h"

namespace velto {
namespace {

using testing::close_to;
using testing::describe;
using testing::mean_colour;
using testing::Probed;
using testing::with_text;
using testing::with_title;

class ProgramMedia : public ProgramSuite {};

TEST_F(ProgramMedia, ImportedClipShowsItsThumbnailAndItsFrameInThePreview) {
  if (kProgram.empty()) GTEST_SKIP() << "the program was not built (no web interface)";
  auto w = start({dialog_answers_clip()});
  ASSERT_FALSE(w->window().empty()) << w->diagnostics();

  open_page(*w, "Media");
  auto import = w->wait_for("button", with_title("Import files"));
  ASSERT_TRUE(import) << w->layout().dump();
  w->click(import->cx(), import->cy());

  auto asset = w->wait_for("asset", [](const Probed& p) { return p.text.find("red_then_green") != std::string::npos; });
  ASSERT_TRUE(asset) << w->diagnostics();
  EXPECT_NE(asset->text.find("video · 24fps · 1280x720"), std::string::npos) << asset->text;
  // The thumbnail arrives after the card: it is the clip's red first half.
  auto thumb = w->wait_for("assetThumb", [](const Probed&) { return true; });
  ASSERT_TRUE(thumb) << w->diagnostics();
  const int tx = thumb->x + thumb->w / 4, ty = thumb->y + thumb->h / 4, tw = thumb->w / 2, th = thumb->h / 2;
  EXPECT_TRUE(w->wait_for_screen([&](const std::string& png) { return close_to(mean_colour(png, tx, ty, tw, th), kRed); }))
      << "thumbnail " << describe(w->colour_now(tx, ty, tw, th));
  w->keep_screenshot("program-media-imported");

  // Selected, the clip's first frame fills the preview rectangle; around it the page.
  // A click that a loaded machine lost leaves the card unselected: click it again then. A click on
  // a selected card would clear its selection, so a card shown selected is only waited for.
  bool selected = false;
  for (int attempt = 0; attempt < 3 && !selected; ++attempt) {
    w->click(asset->cx(), asset->cy());
    selected = w->wait_for("button", with_text("Add to Library"), std::chrono::seconds(20)).has_value();
    if (!selected) {
      auto card = w->wait_for(
          "asset", [](const Probed& p) { return p.text.find("red_then_green") != std::string::npos; },
          std::chrono::seconds(1));
      if (card && card->has_class("active")) selected = w->wait_for("button", with_text("Add to Library")).has_value();
    }
  }
  ASSERT_TRUE(selected) << w->layout().dump();
  EXPECT_TRUE(preview_shows(*w, kRed));
  w->keep_screenshot("program-media-selected");
  EXPECT_EQ(w->host().terminate(), 0) << w->diagnostics();
}

}  // namespace
}  // namespace velto
