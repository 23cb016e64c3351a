// The project canvas in the real program under an X server (ctest runs this suite through
// xvfb-run): with a portrait (1080 × 1920) and a 4:3 (1440 × 1080) canvas set in the Settings
// panel, a wide (16:9) and a tall (9:16) clip on one track each show in the preview box with their
// own shape, fitted whole into the canvas: paused after a seek, while playing, at the same
// playhead after the canvas changed and after the program started again. Each picture's box is
// measured on a screenshot.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "program_suite.h"

namespace velto {
namespace {

using testing::Probed;
using testing::ProgramWindow;
using testing::Rgb;
using testing::with_text;
using testing::with_title;

// A fixture clip: its file's name, its picture's size and colour.
struct Picture {
  const char* name;
  int width, height;
  Rgb colour;
};
constexpr Picture kWide{"wide", 640, 360, {0x20, 0x40, 0xe0}};
constexpr Picture kTall{"tall", 360, 640, {0xe0, 0xc0, 0x20}};

struct Canvas {
  int width, height;
};

// Where the pixels of one colour lie in a screenshot, within a rectangle.
struct Found {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; right < left when none
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

Found find_colour(const testing::Image& image, const Probed& area, Rgb colour) {
  Found f{area.x + area.w, area.y + area.h, -1, -1};
  const int x0 = std::max(area.x - 8, 0), y0 = std::max(area.y - 8, 0);
  const int x1 = std::min(area.x + area.w + 8, image.width), y1 = std::min(area.y + area.h + 8, image.height);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (!testing::close_to({image.at(x, y, 0), image.at(x, y, 1), image.at(x, y, 2)}, colour, 40)) continue;
      f.left = std::min(f.left, x);
      f.right = std::max(f.right, x);
      f.top = std::min(f.top, y);
      f.bottom = std::max(f.bottom, y);
    }
  }
  return f;
}

class ProgramCanvas : public ProgramSuite {
 protected:
  static std::string dialog_answers_both() {
    return "VELTO_TEST_OPEN_DIALOG=[\"" + fixture("wide.mp4") + "\",\"" + fixture("tall.mp4") + "\"]";
  }

  static auto named(const std::string& name) {
    return [name](const Probed& p) { return p.text.find(name) != std::string::npos; };
  }

  // Imports both clips, makes a library clip of each, and puts the wide one at the start of a new
  // video track and the tall one after it.
  static void put_both_on_one_track(ProgramWindow& w) {
    open_page(w, "Media");
    auto import = w.wait_for("button", with_title("Import files"));
    ASSERT_TRUE(import) << w.layout().dump();
    w.click(import->cx(), import->cy());
    for (const Picture& p : {kWide, kTall}) {
      auto asset = settled_asset(w, p.name);
      ASSERT_TRUE(asset) << w.diagnostics();
      w.click(asset->cx(), asset->cy());
      auto add = w.wait_for("button", with_text("Add to Library"));
      ASSERT_TRUE(add) << w.layout().dump();
      w.click(add->cx(), add->cy());
      ASSERT_TRUE(w.wait_for("libraryClip", named(p.name))) << w.layout()["libraryClip"].dump();
    }
    open_page(w, "Edit");
    auto add_track = w.wait_for("button", with_title("Add video track"));
    ASSERT_TRUE(add_track) << w.layout().dump();
    w.click(add_track->cx(), add_track->cy());
    auto lane = w.wait_for("lane", [](const Probed&) { return true; });
    ASSERT_TRUE(lane) << w.layout().dump();

    // The wide clip, dropped a little after the start and dragged to it.
    auto wide_library = w.wait_for("libraryClip", named(kWide.name));
    ASSERT_TRUE(wide_library);
    ASSERT_TRUE(drop_library_clip(w, *wide_library, *lane, lane->x + 160));
    auto wide = clip_of(w, kWide);
    ASSERT_TRUE(wide);
    w.drag(wide->cx(), wide->cy(), wide->cx() - (wide->x - lane->x), wide->cy());
    wide = w.wait_for("clip", [&](const Probed& p) { return named(kWide.name)(p) && std::abs(p.x - lane->x) <= 2; });
    ASSERT_TRUE(wide) << w.layout()["clip"].dump();

    // The tall clip, clear of the wide one's end.
    auto tall_library = w.wait_for("libraryClip", named(kTall.name));
    ASSERT_TRUE(tall_library);
    ASSERT_TRUE(drop_library_clip(w, *tall_library, *lane, wide->x + wide->w + 40));
    auto tall = clip_of(w, kTall);
    ASSERT_TRUE(tall);
    ASSERT_GE(tall->x, wide->x + wide->w) << w.layout()["clip"].dump();
  }

  static std::optional<Probed> clip_of(ProgramWindow& w, const Picture& p) {
    return w.wait_for("clip", named(p.name));
  }

  // Sets the project's width and height in the Settings panel and closes it; the preview box
  // then has the canvas's shape.
  static void set_canvas(ProgramWindow& w, Canvas c) {
    auto settings = w.wait_for("button", with_title("Settings"));
    ASSERT_TRUE(settings) << w.layout().dump();
    w.click(settings->cx(), settings->cy());
    ASSERT_TRUE(w.wait_until([&] { return w.elements("setting").size() >= 2; })) << w.layout().dump();
    // Keys can reach the field that had the focus before a click: the values of both fields are
    // checked after each typing, and a field that does not hold its value yet is typed again.
    const std::string want[2] = {std::to_string(c.width), std::to_string(c.height)};
    const auto holds = [&] {
      const auto fields = w.elements("setting");
      return fields.size() >= 2 && fields[0].value == want[0] && fields[1].value == want[1];
    };
    for (int attempt = 0; attempt < 6 && !holds(); ++attempt) {
      const int index = w.elements("setting").at(0).value != want[0] ? 0 : 1;
      const Probed field = w.elements("setting").at(index);
      w.click(field.cx(), field.cy());
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      w.key("ctrl+a");
      w.type(want[index]);
      w.key("Return");
      w.wait_until([&] { return w.elements("setting").at(index).value == want[index]; }, std::chrono::seconds(10));
    }
    ASSERT_TRUE(holds()) << w.layout()["setting"].dump();
    auto close = w.wait_for("button", [](const Probed& p) { return p.has_class("panel__close"); });
    ASSERT_TRUE(close);
    w.click(close->cx(), close->cy());
    ASSERT_TRUE(w.wait_until([&] {
      auto boxes = w.elements("preview");
      return w.elements("setting").empty() && boxes.size() == 1 &&
             std::abs(boxes[0].w * c.height - boxes[0].h * c.width) <= 2 * std::max(c.width, c.height);
    })) << w.layout()["preview"].dump() << (w.keep_screenshot("program-canvas-box-" + std::to_string(c.width) + "x" +
                                                                std::to_string(c.height)),
                                             "");
  }

  // Moves the playhead to `x` of the timeline with a press on the ruler.
  static void seek_to_x(ProgramWindow& w, int x) {
    auto ruler = w.wait_for("ruler", [](const Probed&) { return true; });
    ASSERT_TRUE(ruler) << w.layout().dump();
    w.click(x, ruler->cy());
    ASSERT_TRUE(w.wait_for("playhead", [&](const Probed& p) { return std::abs(p.cx() - x) <= 3; }))
        << x << ": " << w.layout()["playhead"].dump();
  }

  // The box of `p` that the preview `box` must show for canvas `c`: the picture fitted whole into
  // the canvas, and the canvas laid over the box.
  static Found expected_box(const Probed& box, Canvas c, const Picture& p) {
    const double s = std::min(double(c.width) / p.width, double(c.height) / p.height);
    const double w = p.width * s * box.w / c.width, h = p.height * s * box.h / c.height;
    const double cx = box.x + box.w / 2.0, cy = box.y + box.h / 2.0;
    return {int(std::lround(cx - w / 2)), int(std::lround(cy - h / 2)), int(std::lround(cx + w / 2)) - 1,
            int(std::lround(cy + h / 2)) - 1};
  }

  // Takes screenshots until three in a row show `p` in the middle of the
  // preview box while `state_holds`, each with `p`'s picture where the canvas puts it, in its own
  // shape. With `settle`, a wrong shape seen before (the picture of a moment ago, being replaced)
  // starts the count again; without it (playing), any wrong shape fails at once, and one look
  // before the clip passes is enough.
  static ::testing::AssertionResult shows_in_shape(ProgramWindow& w, Canvas c, const Picture& p, const std::string& when,
                                                   const std::function<bool()>& state_holds, bool settle) {
    constexpr int kLooks = 3;
    int seen = 0;
    bool failed = false;
    std::string wrong;
    const std::string where = std::string(p.name) + " " + when + " on " + std::to_string(c.width) + "x" +
                              std::to_string(c.height);
    const bool done = w.wait_for_screen(
        [&](const std::string& png) {
          // While playing, the clip may pass before three looks: one is enough then.
          const auto passed = [&] { return !settle && seen >= 1; };
          if (!state_holds()) return passed();
          auto boxes = w.elements("preview");
          if (boxes.size() != 1) return false;
          const Probed box = boxes[0];
          const auto image = testing::read_image(png);
          if (image.width == 0) return false;
          const int mx = box.cx(), my = box.cy();
          if (mx >= image.width || my >= image.height) return false;
          if (!testing::close_to({image.at(mx, my, 0), image.at(mx, my, 1), image.at(mx, my, 2)}, p.colour, 40)) {
            return passed();
          }
          const Found got = find_colour(image, box, p.colour);
          const Found want = expected_box(box, c, p);
          const bool fits = std::abs(got.left - want.left) <= 3 && std::abs(got.right - want.right) <= 3 &&
                            std::abs(got.top - want.top) <= 3 && std::abs(got.bottom - want.bottom) <= 3;
          if (fits) return ++seen >= kLooks;
          std::ostringstream text;
          text << where << ": shown " << got.width() << "x" << got.height() << " at " << got.left << "," << got.top
               << " (aspect " << double(got.width()) / std::max(got.height(), 1) << "), expected " << want.width()
               << "x" << want.height() << " at " << want.left << "," << want.top << " (aspect "
               << double(p.width) / p.height << ") in the box " << box.w << "x" << box.h << " at " << box.x << ","
               << box.y;
          wrong = text.str();
          w.keep_screenshot("program-canvas-wrong-" + std::string(p.name) + "-" + when + "-" + std::to_string(c.width) +
                            "x" + std::to_string(c.height));
          seen = 0;
          failed = !settle;
          return failed;
        },
        std::chrono::seconds(60));
    if (done && !failed) return ::testing::AssertionSuccess();
    if (!wrong.empty()) return ::testing::AssertionFailure() << wrong;
    return ::testing::AssertionFailure() << where << ": never shown in the middle of the preview";
  }

  static bool paused(ProgramWindow& w) { return !w.elements("button").empty() && !pause_button(w); }
  static bool playing(ProgramWindow& w) { return pause_button(w).has_value(); }
  static std::optional<Probed> pause_button(ProgramWindow& w) {
    for (const auto& b : w.elements("button")) {
      if (b.title == "Pause") return b;
    }
    return std::nullopt;
  }

  // Paused, a seek into the middle of each clip shows it in its own shape.
  static void check_paused(ProgramWindow& w, Canvas c) {
    for (const Picture& p : {kWide, kTall}) {
      auto clip = clip_of(w, p);
      ASSERT_TRUE(clip);
      ASSERT_NO_FATAL_FAILURE(seek_to_x(w, clip->cx()));
      EXPECT_TRUE(shows_in_shape(w, c, p, "paused", [&] { return paused(w); }, true));
      w.keep_screenshot(std::string("program-canvas-paused-") + p.name + "-" + std::to_string(c.width) + "x" +
                        std::to_string(c.height));
    }
  }

  // Playing from a little after each clip's start, the clip shows in its own shape.
  static void check_playing(ProgramWindow& w, Canvas c) {
    for (const Picture& p : {kWide, kTall}) {
      auto clip = clip_of(w, p);
      ASSERT_TRUE(clip);
      ASSERT_NO_FATAL_FAILURE(seek_to_x(w, clip->x + 8));
      // The frames ahead of the playhead are composited meanwhile: playing shows those.
      std::this_thread::sleep_for(std::chrono::seconds(1));
      auto play = w.wait_for("button", with_title("Play"));
      ASSERT_TRUE(play);
      w.click(play->cx(), play->cy());
      ASSERT_TRUE(w.wait_for("button", with_title("Pause")));
      EXPECT_TRUE(shows_in_shape(w, c, p, "playing", [&] { return playing(w); }, false));
      w.keep_screenshot(std::string("program-canvas-playing-") + p.name + "-" + std::to_string(c.width) + "x" +
                        std::to_string(c.height));
      if (auto pause = pause_button(w)) w.click(pause->cx(), pause->cy());
      ASSERT_TRUE(w.wait_for("button", with_title("Play")));
    }
  }
};

TEST_F(ProgramCanvas, ClipsKeepTheirShapeOnPortraitAndFourThreeCanvases) {
  if (kProgram.empty()) GTEST_SKIP() << "the program was not built (no web interface)";
  constexpr Canvas kPortrait{1080, 1920};
  constexpr Canvas kFourThree{1440, 1080};
  {
    auto w = start({dialog_answers_both()});
    ASSERT_FALSE(w->window().empty()) << w->diagnostics();
    ASSERT_NO_FATAL_FAILURE(put_both_on_one_track(*w));
    for (Canvas c : {kPortrait, kFourThree}) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
      ASSERT_NO_FATAL_FAILURE(set_canvas(*w, c));
      // The tall clip that the last canvas showed, paused, takes the new canvas where it stands.
      if (c.width != kPortrait.width) {
        EXPECT_TRUE(shows_in_shape(*w, c, kTall, "kept", [&] { return paused(*w); }, true));
      }
      ASSERT_NO_FATAL_FAILURE(check_playing(*w, c));
      ASSERT_NO_FATAL_FAILURE(check_paused(*w, c));  // ends on the tall clip
    }
    EXPECT_EQ(w->host().terminate(), 0) << w->diagnostics();
  }
  // Started again: the stored canvas is the engine's from the first frame on.
  auto w = start({dialog_answers_both()});
  ASSERT_FALSE(w->window().empty()) << w->diagnostics();
  ASSERT_TRUE(w->wait_for("nav", [](const Probed& p) { return p.text == "Edit" && p.has_class("active"); }));
  ASSERT_TRUE(clip_of(*w, kTall)) << w->layout().dump();
  ASSERT_NO_FATAL_FAILURE(check_paused(*w, kFourThree));
  EXPECT_EQ(w->host().terminate(), 0) << w->diagnostics();
}

}  // namespace
}  // namespace velto
