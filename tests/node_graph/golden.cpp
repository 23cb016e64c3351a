/*
 * Resolves golden file paths under the compile-time directory VELTO_NODE_GRAPH_GOLDEN_DIR, then
 * either compares a test's output with the stored text or rewrites the file. It rewrites only when
 * VELTO_UPDATE_GOLDEN is exactly "1". On a mismatch it reports the first differing line from both
 * texts.
 */
#include "golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velto::node_graph_test {

std::string golden_path(std::string_view name) {
  return std::string(VELTO_NODE_GRAPH_GOLDEN_DIR) + "/" + std::string(name);
}

namespace {

std::string line_at(std::string_view text, std::size_t line) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < line; ++i) {
    const std::size_t next = text.find('\n', start);
    if (next == std::string_view::npos) return "<end of text>";
    start = next + 1;
  }
  const std::size_t end = text.find('\n', start);
  return std::string(text.substr(start, end == std::string_view::npos ? end : end - start));
}

}  // namespace

void expect_golden(std::string_view name, std::string_view actual) {
  const std::string path = golden_path(name);
  const char* update = std::getenv("VELTO_UPDATE_GOLDEN");
  if (update != nullptr && std::string_view(update) == "1") {
    std::ofstream out(path, std::ios::binary);
    out << actual;
    ASSERT_TRUE(out.good()) << "cannot write " << path;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "missing golden file " << path
                         << " (run with VELTO_UPDATE_GOLDEN=1 to create it)";
  std::ostringstream expected;
  expected << in.rdbuf();
  const std::string want = expected.str();
  if (want == actual) return;
  std::size_t line = 0;
  for (std::size_t i = 0; i < std::min(want.size(), actual.size()); ++i) {
    if (want[i] != actual[i]) break;
    if (want[i] == '\n') ++line;
  }
  ADD_FAILURE() << name << " differs from its golden file at line " << line + 1
                << "\n  expected: " << line_at(want, line) << "\n  actual:   " << line_at(actual, line);
}

}  // namespace velto::node_graph_test
