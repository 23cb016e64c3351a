// The Media page of the real program, driven by real pointer input under an X server (ctest runs
// this suite through xvfb-run): a clip imported through the open dialog (answered by the shell's
// test seam) shows its thumbnail in the pool, and selecting it shows its frame in the preview,
// which a later import leaves on screen; files that cannot be read are named in a warning while
// the rest are imported.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "program_suite.h"

namespace velto {
namespace {

using testing::close_to;
using testing::describe;
using testing::mean_colour;
using testing::Probed;
using testing::with_text;
using testing::with_title;

class ProgramMedia : public ProgramSuite {
 protected:
  // Clicks the asset card, settled (see settled_asset), and waits until it is selected (the clip
  // creator shows).
  static bool select_asset(testing::ProgramWindow& w, const Probed& asset) {
    w.click(asset.cx(), asset.cy());
    return w.wait_for("button", with_text("Add to Library")).has_value();
  }
};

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
  ASSERT_TRUE(select_asset(*w, *asset)) << w->layout().dump();
  EXPECT_TRUE(preview_shows(*w, kRed));
  w->keep_screenshot("program-media-selected");
  EXPECT_EQ(w->host().terminate(), 0) << w->diagnostics();
}

TEST_F(ProgramMedia, ImportingKeepsTheSourceFrameInThePreview) {
  if (kProgram.empty()) GTEST_SKIP() << "the program was not built (no web interface)";
  // The open dialog answers with a folder: each import walks it, and adds the files that the pool
  // does not hold yet.
  const std::filesystem::path clips = std::filesystem::path(dir.path()) / "clips";
  std::filesystem::create_directories(clips);
  std::filesystem::copy_file(fixture("red_then_green.mp4"), clips / "red_then_green.mp4");
  auto w = start({"VELTO_TEST_OPEN_DIALOG=\"" + clips.string() + "\""});
  ASSERT_FALSE(w->window().empty()) << w->diagnostics();
  open_page(*w, "Media");
  auto import = w->wait_for("button", with_title("Import files"));
  ASSERT_TRUE(import) << w->layout().dump();
  w->click(import->cx(), import->cy());
  auto asset = settled_asset(*w, "red_then_green");
  ASSERT_TRUE(asset) << w->diagnostics();
  ASSERT_TRUE(select_asset(*w, *asset)) << w->layout().dump();
  ASSERT_TRUE(preview_shows(*w, kRed));

  // A second import brings a copy of the clip and pushes the grown pool; the engine draws the
  // timeline again for it, whose frame at the playhead is empty (black).
  std::filesystem::copy_file(fixture("red_then_green.mp4"), clips / "red_then_green_copy.mp4");
  import = w->wait_for("button", with_title("Import files"));
  ASSERT_TRUE(import) << w->layout().dump();
  w->click(import->cx(), import->cy());
  ASSERT_TRUE(w->wait_until([&] { return w->elements("asset").size() == 2 && w->elements("assetThumb").size() == 2; }))
      << w->layout()["asset"].dump();
  // The source frame stays, and so does the selection.
  for (int look = 0; look < 5; ++look) ASSERT_TRUE(preview_shows(*w, kRed)) << "look " << look;
  EXPECT_TRUE(w->wait_for("button", with_text("Add to Library"))) << "the asset is no longer selected";
  w->keep_screenshot("program-media-imported-again");
  EXPECT_EQ(w->host().terminate(), 0) << w->diagnostics();
}

// Files that cannot be read (an empty one, a text file and a clip cut before its index, each named
// .mp4) chosen in the open dialog together with one that can: that one is imported, and one
// warning names the three others and why.
TEST_F(ProgramMedia, ImportsWhatItCanAndNamesTheFilesItCannotRead) {
  if (kProgram.empty()) GTEST_SKIP() << "the program was not built (no web interface)";
  const std::string folder = fixture("unreadable");
  std::string chosen;
  for (const char* name : {"empty.mp4", "notes.mp4", "red_then_green.mp4", "cut_before_index.mp4"}) {
    chosen += std::string(chosen.empty() ? "" : ",") + "\"" + folder + "/" + name + "\"";
  }
  auto w = start({"VELTO_TEST_OPEN_DIALOG=[" + chosen + "]"});
  ASSERT_FALSE(w->window().empty()) << w->diagnostics();
  open_page(*w, "Media");
  auto import = w->wait_for("button", with_title("Import files"));
  ASSERT_TRUE(import) << w->layout().dump();
  w->click(import->cx(), import->cy());

  auto warning = w->wait_for("toast", [](const Probed& p) { return p.text.find("not imported") != std::string::npos; });
  ASSERT_TRUE(warning) << w->layout().dump() << "\n" << w->diagnostics();
  EXPECT_EQ(warning->text,
            "3 files not imported: empty.mp4, notes.mp4, cut_before_index.mp4 (Invalid data found when processing input)");
  w->keep_screenshot("program-media-not-imported");
  EXPECT_TRUE(w->wait_for("asset", [](const Probed& p) { return p.text.find("red_then_green") != std::string::npos; }))
      << w->diagnostics();
  EXPECT_EQ(w->elements("asset").size(), 1u) << w->layout()["asset"].dump();
  EXPECT_EQ(w->host().terminate(), 0) << w->diagnostics();
}

}  // namespace
}  // namespace velto
