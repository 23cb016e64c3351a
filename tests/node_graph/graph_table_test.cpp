#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "graph_table.h"
#include "rework/node_graph_codegen/generate_wgsl.h"

namespace velto::node_graph_test {
namespace {

// Both tables, the valid graphs and those at the compiler's edges.
std::vector<NamedGraph> all_graphs() {
  std::vector<NamedGraph> table = valid_graph_table();
  EXPECT_GE(table.size(), 40U);
  for (NamedGraph& entry : edge_graph_table()) table.push_back(std::move(entry));
  return table;
}

TEST(GraphTable, EveryGraphGenerates) {
  for (const NamedGraph& entry : all_graphs()) {
    const auto generated = node_graph_codegen::generate_wgsl(entry.graph);
    EXPECT_TRUE(generated.ok()) << entry.name << ": " << generated.errors.front().message;
  }
}

// Every generated text passes a WGSL validator where one is installed; shader creation on the
// GPU is the authority, this catches a generator fault without one.
TEST(GraphTable, EveryTextPassesTheWgslValidator) {
#ifndef VELTO_NAGA
  GTEST_SKIP() << "no WGSL validator (naga) installed";
#else
  std::string pattern = (std::filesystem::temp_directory_path() / "velto_node_graph_table.XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  int index = 0;
  for (const NamedGraph& entry : all_graphs()) {
    SCOPED_TRACE(entry.name);
    const auto generated = node_graph_codegen::generate_wgsl(entry.graph);
    ASSERT_TRUE(generated.ok());
    const std::filesystem::path file = dir / ("graph_" + std::to_string(index++) + ".wgsl");
    std::ofstream(file) << generated.shader->wgsl;
    const std::string command = std::string("'") + VELTO_NAGA + "' '" + file.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << generated.shader->wgsl;
  }
  std::filesystem::remove_all(dir);
#endif
}

}  // namespace
}  // namespace velto::node_graph_test
