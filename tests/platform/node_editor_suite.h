#pragma once
// The program suites that work in the node-graph editor: its nodes, their sockets, and the pointer
// steps that add, show and connect them.

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "program_suite.h"

namespace velto {

class NodeEditorSuite : public ProgramSuite {
 protected:
  // The node of `kind` in the latest layout.
  static std::optional<testing::Probed> node(testing::ProgramWindow& w, const std::string& kind) {
    return w.wait_for("node", testing::with_data("nodeKind", kind));
  }

  // The socket of `node` on `side` named `name`: sockets sit on their node's left and right edges.
  static std::optional<testing::Probed> socket(testing::ProgramWindow& w, const std::string& kind,
                                               const std::string& side, const std::string& name) {
    auto n = node(w, kind);
    if (!n) return std::nullopt;
    for (const auto& s : w.elements("socket")) {
      const bool on_node = s.cx() >= n->x - 10 && s.cx() <= n->x + n->w + 10 && s.cy() >= n->y && s.cy() <= n->y + n->h;
      if (on_node && s.data.value("socketSide", "") == side && s.data.value("socketName", "") == name) return s;
    }
    return std::nullopt;
  }

  static void add_node(testing::ProgramWindow& w, const std::string& kind) {
    auto add = w.wait_for("button", [](const testing::Probed& p) { return p.text == "Add Node"; });
    ASSERT_TRUE(add) << w.layout().dump();
    w.click(add->cx(), add->cy());
    auto item = w.wait_for("menuItem", testing::with_data("addNodeKind", kind));
    ASSERT_TRUE(item) << w.layout()["menuItem"].dump();
    w.click(item->cx(), item->cy());
    ASSERT_TRUE(node(w, kind)) << kind;
  }

  // New nodes go in a row to the right, out of the editor's view after the second: zoomed out
  // around the view's left edge, all `count` of them show.
  static void show_all_nodes(testing::ProgramWindow& w, std::size_t count) {
    auto viewport = w.wait_for("graphViewport", [](const testing::Probed&) { return true; });
    ASSERT_TRUE(viewport);
    ASSERT_TRUE(w.wait_until([&] { return w.elements("node").size() == count; })) << w.layout()["node"].dump();
    const auto all_shown = [&] {
      const auto nodes = w.elements("node");
      return std::all_of(nodes.begin(), nodes.end(), [&](const testing::Probed& n) {
        return n.x >= viewport->x && n.x + n.w <= viewport->x + viewport->w - 20;
      });
    };
    w.move(viewport->x + 10, viewport->cy());
    for (int step = 0; step < 20 && !all_shown(); ++step) {
      const int width = w.elements("node").front().w;
      w.scroll_down();
      w.wait_until([&] { return w.elements("node").front().w != width; }, std::chrono::seconds(5));
    }
    ASSERT_TRUE(all_shown()) << w.layout()["node"].dump();
  }

  // Draws an edge from an output socket to an input socket.
  static void connect(testing::ProgramWindow& w, const std::string& from_kind, const std::string& output,
                      const std::string& to_kind, const std::string& input) {
    auto from = socket(w, from_kind, "output", output);
    auto to = socket(w, to_kind, "input", input);
    ASSERT_TRUE(from && to) << from_kind << "." << output << " -> " << to_kind << "." << input << " in "
                            << w.layout()["socket"].dump();
    w.drag(from->cx(), from->cy(), to->cx(), to->cy(), 8);
  }
};

}  // namespace velto
