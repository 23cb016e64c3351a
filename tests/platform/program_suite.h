#pragma once
// The fixture of the program suites: the real program in its own XDG folders on software Vulkan
// (Mesa's lavapipe), driven through ProgramWindow, with the clips of make_program_fixtures.sh.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "program_window.h"
#include "temp_dir.h"

namespace velto {

class ProgramSuite : public ::testing::Test {
 protected:
  static constexpr const char* kLavapipe = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
  inline static const std::string kProgram = VELTO_PROGRAM;  // empty when the build had no web interface
  // The fixture clip's two halves, and a graph's pure red.
  static constexpr testing::Rgb kRed{0xe0, 0x30, 0x20};
  static constexpr testing::Rgb kGreen{0x20, 0xc0, 0x40};

  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kLavapipe)) << "mesa-vulkan-drivers is not installed";
    ::setenv("VK_ICD_FILENAMES", kLavapipe, 1);  // inherited by the program
  }

  static std::string fixture(const std::string& name) { return std::string(VELTO_PROGRAM_FIXTURES) + "/" + name; }

  // The program with `extra` environment entries; its window is mapped and its page has reported
  // its layout, unless window() is empty.
  std::unique_ptr<testing::ProgramWindow> start(std::vector<std::string> extra = {}) {
    return std::make_unique<testing::ProgramWindow>(kProgram, testing::HostEnvironment{dir.path(), std::move(extra)},
                                                    VELTO_TEST_ARTIFACTS);
  }

  // Opens a page of the bottom navigation and waits until it is the active one.
  static void open_page(testing::ProgramWindow& w, const std::string& label) {
    auto item = w.wait_for("nav", testing::with_text(label));
    ASSERT_TRUE(item) << w.layout().dump();
    w.click(item->cx(), item->cy());
    ASSERT_TRUE(w.wait_for("nav", [&](const testing::Probed& p) { return p.text == label && p.has_class("active"); }))
        << label;
  }

  // The Media page's card of the asset whose name holds `name`, once it shows its thumbnail: the
  // last the import adds to it. The page draws a card for each state of its record, so the card
  // under the pointer is replaced when the thumbnail arrives, and a click that falls on both (a
  // press on the old card, a release on the new one, on a loaded machine) selects nothing.
  static std::optional<testing::Probed> settled_asset(testing::ProgramWindow& w, const std::string& name) {
    std::optional<testing::Probed> found;
    w.wait_until([&] {
      const auto thumbs = w.elements("assetThumb");
      for (const auto& card : w.elements("asset")) {
        if (card.text.find(name) == std::string::npos) continue;
        const bool shown = std::any_of(thumbs.begin(), thumbs.end(), [&](const testing::Probed& t) {
          return t.cx() > card.x && t.cx() < card.x + card.w && t.cy() > card.y && t.cy() < card.y + card.h;
        });
        if (shown) {
          found = card;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  // The environment entry that answers the open dialog with the fixture clip.
  static std::string dialog_answers_clip() {
    return "VELTO_TEST_OPEN_DIALOG=[\"" + fixture("red_then_green.mp4") + "\"]";
  }

  // Imports the fixture clip on the Media page, makes a library clip of it whole with the clip
  // creator, opens the Edit page, adds a video track and drops the library clip on it a little
  // after the start. The timeline clip as it landed; nullopt (after a failure) otherwise.
  static std::optional<testing::Probed> put_clip_on_timeline(testing::ProgramWindow& w) {
    using testing::Probed;
    std::optional<Probed> none;
    open_page(w, "Media");
    auto import = w.wait_for("button", testing::with_title("Import files"));
    EXPECT_TRUE(import) << w.layout().dump();
    if (!import) return none;
    w.click(import->cx(), import->cy());
    auto asset = settled_asset(w, "red_then_green");
    EXPECT_TRUE(asset) << w.diagnostics();
    if (!asset) return none;
    w.click(asset->cx(), asset->cy());
    auto add = w.wait_for("button", testing::with_text("Add to Library"));
    EXPECT_TRUE(add) << "the card clicked at " << asset->cx() << "," << asset->cy() << "\n"
                     << w.layout().dump() << "\n" << w.diagnostics();
    if (!add) return none;
    w.click(add->cx(), add->cy());
    EXPECT_TRUE(w.wait_for("libraryClip", [](const Probed& p) { return p.text.find("red_then_green") != std::string::npos; }));

    open_page(w, "Edit");
    auto add_track = w.wait_for("button", testing::with_title("Add video track"));
    EXPECT_TRUE(add_track) << w.layout().dump();
    if (!add_track) return none;
    w.click(add_track->cx(), add_track->cy());
    auto lane = w.wait_for("lane", [](const Probed&) { return true; });
    auto library_clip = w.wait_for("libraryClip", [](const Probed& p) { return p.text.find("red_then_green") != std::string::npos; });
    EXPECT_TRUE(lane && library_clip) << w.layout().dump();
    if (!lane || !library_clip) return none;
    const int clips_before = static_cast<int>(w.elements("clip").size());
    if (!drop_library_clip(w, *library_clip, *lane, lane->x + 160)) return none;
    auto clips = w.elements("clip");
    EXPECT_EQ(static_cast<int>(clips.size()), clips_before + 1) << w.layout()["clip"].dump();
    if (clips.empty()) return none;
    return clips.back();
  }

  // Puts the fixture clip on the timeline (as put_clip_on_timeline) and moves it to the lane's
  // start, at the playhead, which selects it too; the preview then shows its red first half.
  static void put_clip_at_start(testing::ProgramWindow& w) {
    using testing::Probed;
    auto clip = put_clip_on_timeline(w);
    ASSERT_TRUE(clip);
    const Probed lane = w.elements("lane").front();
    w.drag(clip->cx(), clip->cy(), clip->cx() - (clip->x - lane.x), clip->cy());
    ASSERT_TRUE(w.wait_for("clip", [&](const Probed& p) { return std::abs(p.x - lane.x) <= 2 && p.has_class("active"); }))
        << w.layout()["clip"].dump();
    ASSERT_TRUE(preview_shows(w, kRed));
  }

  // Drags `library_clip` onto `lane` at `to_x` and drops it there; true once the timeline shows one
  // clip more. The web view starts a drag and drop a while after the pointer set off, and takes its
  // target from the motions after that: the pointer goes on moving over the lane until the lane
  // shows where the clip would land. A drag that the toolkit cancelled all the same (seen on a
  // loaded machine) lands nothing and is tried again.
  static bool drop_library_clip(testing::ProgramWindow& w, const testing::Probed& library_clip, const testing::Probed& lane,
                                int to_x) {
    const std::size_t clips_before = w.elements("clip").size();
    const int to_y = lane.cy();
    for (int attempt = 1; attempt <= 3; ++attempt) {
      w.press(library_clip.cx(), library_clip.cy());
      for (int i = 1; i <= 10; ++i) {
        w.move(library_clip.cx() + (to_x - library_clip.cx()) * i / 10, library_clip.cy() + (to_y - library_clip.cy()) * i / 10);
      }
      int wiggle = 0;
      const bool ghost = w.wait_until([&] {
        w.move(to_x + (++wiggle % 2), to_y);
        return !w.elements("dropGhost").empty();
      });
      w.release();
      const bool landed = ghost && w.wait_until([&] { return w.elements("clip").size() > clips_before; },
                                                std::chrono::seconds(15));
      if (landed || w.elements("clip").size() > clips_before) {
        // The drop was finished: the toolkit refused none of it.
        EXPECT_EQ(w.diagnostics().find("gdk_drop_finish"), std::string::npos) << w.diagnostics();
        return true;
      }
      if (!ghost) {
        ADD_FAILURE() << "no drop ghost over the lane at " << to_x << "," << to_y << ": " << w.layout()["lane"].dump();
        return false;
      }
      std::fprintf(stderr, "the drop of attempt %d did not land; dragging again\n", attempt);
    }
    ADD_FAILURE() << "the library clip never landed on the lane: " << w.layout()["clip"].dump();
    return false;
  }

  // Waits until the preview rectangle, as the page lays it out now, shows `colour` in its middle
  // and in its corners, and something else just left of it (the clip fills the rectangle and no
  // more). The screenshot stays as the window's last.
  static ::testing::AssertionResult preview_shows(testing::ProgramWindow& w, testing::Rgb colour) {
    testing::Rgb middle{};
    const bool shown = w.wait_for_screen([&](const std::string& png) {
      auto boxes = w.elements("preview");
      if (boxes.size() != 1) return false;
      const auto& b = boxes.front();
      middle = testing::mean_colour(png, b.x + b.w / 4, b.y + b.h / 4, b.w / 2, b.h / 2);
      return testing::close_to(middle, colour) && testing::close_to(testing::mean_colour(png, b.x + 4, b.y + 4, 8, 8), colour) &&
             testing::close_to(testing::mean_colour(png, b.x + b.w - 12, b.y + b.h - 12, 8, 8), colour) &&
             !testing::close_to(testing::mean_colour(png, b.x - 12, b.cy(), 8, 8), colour);
    });
    if (shown) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the preview's middle is " << testing::describe(middle) << ", not "
                                         << testing::describe(colour);
  }

  testing::TempDir dir;
};

}  // namespace velto
