// What the preview shows follows what the user did, in the real program under an X server (ctest
// runs this suite through xvfb-run): an edit of a clip's node graph shows on the Edit page at the
// same playhead, without a seek elsewhere; and the Edit page shows the timeline's frame, never the
// source frame the Media page showed last, also when the program starts on the Edit page with an
// asset still selected on the Media page.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "node_editor_suite.h"

namespace velto {
namespace {

using testing::Probed;
using testing::ProgramWindow;
using testing::with_text;
using testing::with_title;

class ProgramPreview : public NodeEditorSuite {
 protected:
  // Types `text` into the parameter node's value field (its last number field) and confirms it.
  // Keys typed before the click gave the field focus are lost: the typing is repeated until the
  // field shows the value.
  static void set_parameter(ProgramWindow& w, const std::string& text) {
    auto parameter = node(w, "inputParameter");
    ASSERT_TRUE(parameter);
    std::optional<Probed> field;
    for (const auto& f : w.elements("field")) {
      if (f.cx() > parameter->x && f.cx() < parameter->x + parameter->w && f.cy() > parameter->y &&
          f.cy() < parameter->y + parameter->h) {
        field = f;
      }
    }
    ASSERT_TRUE(field) << w.layout()["field"].dump();
    const auto shows = [&](const Probed& f) { return f.x == field->x && f.y == field->y && f.value == text; };
    bool done = false;
    for (int attempt = 0; attempt < 4 && !done; ++attempt) {
      w.click(field->cx(), field->cy());
      w.key("ctrl+a");
      w.type(text);
      w.key("Return");
      done = w.wait_for("field", shows, std::chrono::seconds(10)).has_value();
    }
    ASSERT_TRUE(done) << w.layout()["field"].dump();
  }

  // The graph compiled without errors on the page's and on the engine's side.
  static void wait_compiled(ProgramWindow& w) {
    ASSERT_TRUE(w.wait_until([&] { return w.elements("graphStatus").empty() && w.elements("graphError").empty(); }))
        << w.layout()["graphError"].dump();
  }

  static std::optional<Probed> playhead(ProgramWindow& w) {
    return w.wait_for("playhead", [](const Probed&) { return true; });
  }
};

TEST_F(ProgramPreview, NodeGraphEditsShowAtTheSamePlayhead) {
  if (kProgram.empty()) GTEST_SKIP() << "the program was not built (no web interface)";
  auto w = start({dialog_answers_clip()});
  ASSERT_FALSE(w->window().empty()) << w->diagnostics();
  ASSERT_NO_FATAL_FAILURE(put_clip_at_start(*w));
  auto start_head = playhead(*w);
  ASSERT_TRUE(start_head);

  // A parameter of 1 into Combine RGB's blue, its colour into the Output: blue.
  open_page(*w, "Vezovi");
  auto create = w->wait_for("button", [](const Probed& p) { return p.text.find("Create Node Graph") != std::string::npos; });
  ASSERT_TRUE(create) << w->layout().dump();
  w->click(create->cx(), create->cy());
  ASSERT_TRUE(node(*w, "output"));
  for (const char* kind : {"inputParameter", "combineRgb"}) ASSERT_NO_FATAL_FAILURE(add_node(*w, kind));
  ASSERT_NO_FATAL_FAILURE(show_all_nodes(*w, 3));
  ASSERT_NO_FATAL_FAILURE(set_parameter(*w, "1"));
  ASSERT_NO_FATAL_FAILURE(connect(*w, "inputParameter", "value", "combineRgb", "b"));
  ASSERT_NO_FATAL_FAILURE(connect(*w, "combineRgb", "color", "output", "color"));
  ASSERT_NO_FATAL_FAILURE(wait_compiled(*w));
  open_page(*w, "Edit");
  EXPECT_TRUE(preview_shows(*w, {0, 0, 255})) << w->diagnostics();

  // A new connection: the parameter into red as well gives magenta.
  open_page(*w, "Vezovi");
  ASSERT_NO_FATAL_FAILURE(show_all_nodes(*w, 3));
  ASSERT_NO_FATAL_FAILURE(connect(*w, "inputParameter", "value", "combineRgb", "r"));
  ASSERT_NO_FATAL_FAILURE(wait_compiled(*w));
  open_page(*w, "Edit");
  EXPECT_TRUE(preview_shows(*w, {255, 0, 255})) << w->diagnostics();
  w->keep_screenshot("program-preview-connection");

  // Only the parameter's value: 0 gives black, where the stale picture was magenta.
  open_page(*w, "Vezovi");
  ASSERT_NO_FATAL_FAILURE(show_all_nodes(*w, 3));
  ASSERT_NO_FATAL_FAILURE(set_parameter(*w, "0"));
  ASSERT_NO_FATAL_FAILURE(wait_compiled(*w));
  open_page(*w, "Edit");
  EXPECT_TRUE(preview_shows(*w, {0, 0, 0})) << w->diagnostics();
  w->keep_screenshot("program-preview-parameter");
  // The engine drew the graph (no compile failure left the clip out), and the playhead stayed.
  EXPECT_EQ(w->diagnostics().find("failed to compile for clip"), std::string::npos) << w->diagnostics();
  auto end_head = playhead(*w);
  ASSERT_TRUE(end_head);
  EXPECT_EQ(end_head->x, start_head->x);
  EXPECT_EQ(w->host().terminate(), 0) << w->diagnostics();
}

TEST_F(ProgramPreview, EditPageShowsTheTimelineNotTheMediaPagesFrame) {
  if (kProgram.empty()) GTEST_SKIP() << "the program was not built (no web interface)";
  {
    auto w = start({dialog_answers_clip()});
    ASSERT_FALSE(w->window().empty()) << w->diagnostics();
    // The clip lands after the start: at the playhead (frame 0) the timeline shows no clip, while
    // the Media page showed the selected clip's red first frame.
    auto clip = put_clip_on_timeline(*w);
    ASSERT_TRUE(clip);
    EXPECT_TRUE(preview_shows(*w, {0, 0, 0}));
    open_page(*w, "Media");
    ASSERT_TRUE(w->wait_for("button", with_text("Add to Library"))) << "the asset is no longer selected";
    EXPECT_TRUE(preview_shows(*w, kRed));
    open_page(*w, "Edit");
    EXPECT_TRUE(preview_shows(*w, {0, 0, 0}));
    w->keep_screenshot("program-preview-back-on-edit");
    EXPECT_EQ(w->host().terminate(), 0) << w->diagnostics();
  }

  // Started again in the same folders: the Edit page opens first, the asset still selected on the
  // Media page. The preview shows the timeline's frame 0, and keeps showing it.
  auto w = start({dialog_answers_clip()});
  ASSERT_FALSE(w->window().empty()) << w->diagnostics();
  ASSERT_TRUE(w->wait_for("nav", [](const Probed& p) { return p.text == "Edit" && p.has_class("active"); }))
      << w->layout()["nav"].dump();
  ASSERT_TRUE(w->wait_for("clip", [](const Probed& p) { return p.text.find("red_then_green") != std::string::npos; }))
      << w->layout().dump();
  ASSERT_TRUE(w->wait_for("button", with_title("Play"))) << w->layout().dump();
  EXPECT_TRUE(preview_shows(*w, {0, 0, 0}));
  // A source frame still on its way would cover the timeline's picture after a while.
  for (int look = 0; look < 5; ++look) {
    EXPECT_TRUE(preview_shows(*w, {0, 0, 0})) << "look " << look;
  }
  w->keep_screenshot("program-preview-started-on-edit");
  // The Media page still shows its asset's frame.
  open_page(*w, "Media");
  EXPECT_TRUE(preview_shows(*w, kRed));
  EXPECT_EQ(w->host().terminate(), 0) << w->diagnostics();
}

}  // namespace
}  // namespace velto
