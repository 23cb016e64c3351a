#pragma once
// Picking the noise functions one shader needs: every function once, each after the functions it
// calls, in the order of first use.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/result.h"
#include "rework/wgsl_noise_stdlib/stdlib_table.h"

namespace velto::wgsl_noise_stdlib {

// What has been chosen so far for one shader. `names` is the emission order; `texts` holds the
// text of every listed name (and nothing else); `seen` every name already visited.
struct StdlibSelection {
  std::vector<std::string> names;
  std::map<std::string, std::string, std::less<>> texts;
  std::set<std::string, std::less<>> seen;
};

// Adds `entry` and, before it, every function it needs that was not seen yet (depth first,
// post-order over `deps`). An entry already seen adds nothing. Fails with "stdlib dep name must
// match a known function" when a dependency names no table entry; the selection may then hold
// part of the closure. Pure apart from `selection`; any thread.
Result<void> stdlib_functions_for(const StdlibFunction& entry, StdlibSelection& selection);

// Adds a text that is not a table entry (an fbm function) under `name`, after everything added
// so far, unless that name was seen already.
void add_stdlib_text(std::string name, std::string text, StdlibSelection& selection);

// The texts of `names` in list order, each moved out of `texts`. A name without a text, or one
// listed twice, is an internal error and fails with a message naming it.
Result<std::vector<std::string>> stdlib_sources(
    const std::vector<std::string>& names, std::map<std::string, std::string, std::less<>>& texts);

}  // namespace velto::wgsl_noise_stdlib
