// The node-graph editor of the real program, driven by real pointer and key input under an X
// server (ctest runs this suite through xvfb-run): a graph built on the Vezovi page whose output is
// a solid colour shows that colour in the preview, compiled and drawn by the engine; a graph broken
// with a cycle shows the compile's error in the editor, and the engine leaves the clip out.

#include <gtest/gtest.h>

#include <chrono>

#include "node_editor_suite.h"

namespace velto {
namespace {

using testing::Probed;

class ProgramGraph : public NodeEditorSuite {};

TEST_F(ProgramGraph, SolidColourGraphShowsInThePreviewAndABrokenOneShowsTheCompileError) {
  if (kProgram.empty()) GTEST_SKIP() << "the program was not built (no web interface)";
  auto w = start({dialog_answers_clip()});
  ASSERT_FALSE(w->window().empty()) << w->diagnostics();
  ASSERT_NO_FATAL_FAILURE(put_clip_at_start(*w));

  // A graph for the clip: a parameter of 1 into Combine RGB's blue, its colour into the Output.
  open_page(*w, "Vezovi");
  auto create = w->wait_for("button", [](const Probed& p) { return p.text.find("Create Node Graph") != std::string::npos; });
  ASSERT_TRUE(create) << w->layout().dump();
  w->click(create->cx(), create->cy());
  ASSERT_TRUE(node(*w, "output"));
  for (const char* kind : {"inputParameter", "math", "combineRgb"}) ASSERT_NO_FATAL_FAILURE(add_node(*w, kind));
  ASSERT_NO_FATAL_FAILURE(show_all_nodes(*w, 4));

  // The parameter's default value is its last number field.
  auto parameter = node(*w, "inputParameter");
  ASSERT_TRUE(parameter);
  std::optional<Probed> value_field;
  for (const auto& f : w->elements("field")) {
    if (f.cx() > parameter->x && f.cx() < parameter->x + parameter->w && f.cy() > parameter->y &&
        f.cy() < parameter->y + parameter->h) {
      value_field = f;
    }
  }
  ASSERT_TRUE(value_field) << w->layout()["field"].dump();
  const auto field_shows = [&](const std::string& text, std::chrono::seconds limit) {
    return w->wait_for(
        "field", [&](const Probed& f) { return f.x == value_field->x && f.y == value_field->y && f.value == text; },
        limit);
  };
  // Keys typed right after the click may arrive before the field has the focus (a loaded
  // machine): the text is typed again until the field shows it, and only then committed.
  bool typed = false;
  for (int attempt = 0; attempt < 5 && !typed; ++attempt) {
    w->click(value_field->cx(), value_field->cy());
    w->key("ctrl+a");
    w->type("1");
    typed = field_shows("1", std::chrono::seconds(10)).has_value();
  }
  ASSERT_TRUE(typed) << w->layout()["field"].dump();
  w->key("Return");
  ASSERT_TRUE(field_shows("1", std::chrono::seconds(60))) << w->layout()["field"].dump();
  ASSERT_NO_FATAL_FAILURE(connect(*w, "inputParameter", "value", "combineRgb", "b"));
  ASSERT_NO_FATAL_FAILURE(connect(*w, "combineRgb", "color", "output", "color"));
  // No error on the page's side or the engine's.
  EXPECT_TRUE(w->wait_until([&] { return w->elements("graphStatus").empty() && w->elements("graphError").empty(); }))
      << w->layout()["graphError"].dump();
  w->wait_for_screen([](const std::string&) { return true; });
  w->keep_screenshot("program-graph-built");

  open_page(*w, "Edit");
  EXPECT_TRUE(preview_shows(*w, {0, 0, 255})) << w->diagnostics();
  w->keep_screenshot("program-graph-preview");

  // A math node fed by its own result: the compile fails, and the editor says why on the node.
  open_page(*w, "Vezovi");
  ASSERT_NO_FATAL_FAILURE(show_all_nodes(*w, 4));
  ASSERT_NO_FATAL_FAILURE(connect(*w, "math", "result", "math", "a"));
  auto warning = w->wait_for("graphError", [](const Probed& p) { return p.title == "node is part of a cycle"; });
  ASSERT_TRUE(warning) << w->layout()["graphError"].dump();
  EXPECT_TRUE(w->wait_for("node", [](const Probed& p) { return p.has_class("has-error") && p.data.value("nodeKind", "") == "math"; }));
  EXPECT_TRUE(w->wait_until([&] { return w->elements("graphStatus").empty(); })) << "still compiling";
  // The warning sign is drawn on the node's header.
  EXPECT_TRUE(w->wait_for_screen([&](const std::string& png) {
    return !testing::close_to(testing::mean_colour(png, warning->x, warning->y, warning->w, warning->h),
                              testing::mean_colour(png, warning->x - 24, warning->y, warning->w, warning->h), 12);
  }));
  w->keep_screenshot("program-graph-broken");

  // The engine, drawing the frame, leaves the clip out and says why: the error the editor shows.
  open_page(*w, "Edit");
  EXPECT_TRUE(preview_shows(*w, {0, 0, 0}));
  EXPECT_TRUE(w->wait_until([&] {
    const std::string err = w->diagnostics();
    const auto line = err.find("engine: node graph ");
    return line != std::string::npos && err.find("failed to compile for clip", line) != std::string::npos &&
           err.find("node is part of a cycle", line) != std::string::npos;
  })) << w->diagnostics();
  w->keep_screenshot("program-graph-broken-preview");
  EXPECT_EQ(w->host().terminate(), 0) << w->diagnostics();
}

}  // namespace
}  // namespace velto
