#pragma once
// Golden texts: expected outputs stored under tests/node_graph/golden/. Running the suite with
// VELTO_UPDATE_GOLDEN=1 rewrites the files from the current output instead of comparing; review
// the diff before committing it.

#include <string>
#include <string_view>

namespace velto::node_graph_test {

std::string golden_path(std::string_view name);

// Compares `actual` with the golden file `name` (a failed EXPECT on a difference, naming the
// first differing line), or writes it when updating.
void expect_golden(std::string_view name, std::string_view actual);

}  // namespace velto::node_graph_test
