/*
 * Builds an ordered selection of WGSL texts for one shader. stdlib_functions_for follows table
 * dependencies depth first and lists an entry only after all of its dependencies. add_stdlib_text
 * appends texts that are not in the table. stdlib_sources then moves the texts out in list order.
 */
#include "rework/wgsl_noise_stdlib/stdlib_closure.h"

#include <utility>

namespace velto::wgsl_noise_stdlib {

Result<void> stdlib_functions_for(const StdlibFunction& entry, StdlibSelection& selection) {
  if (selection.seen.contains(entry.name)) return {};
  // The name is marked seen before recursing. A second reference, even one from a dependency
  // cycle, returns at once instead of recursing again.
  selection.seen.emplace(entry.name);
  for (std::string_view dep : entry.deps) {
    const StdlibFunction* needed = find_stdlib_function(dep);
    if (needed == nullptr) return fail("stdlib dep name must match a known function");
    if (Result<void> added = stdlib_functions_for(*needed, selection); !added) return added;
  }
  selection.names.emplace_back(entry.name);
  selection.texts.insert_or_assign(std::string(entry.name), std::string(entry.wgsl));
  return {};
}

void add_stdlib_text(std::string name, std::string text, StdlibSelection& selection) {
  if (selection.seen.contains(name)) return;
  selection.seen.insert(name);
  selection.names.push_back(name);
  selection.texts.insert_or_assign(std::move(name), std::move(text));
}

Result<std::vector<std::string>> stdlib_sources(
    const std::vector<std::string>& names, std::map<std::string, std::string, std::less<>>& texts) {
  std::vector<std::string> sources;
  sources.reserve(names.size());
  for (const std::string& name : names) {
    auto found = texts.find(name);
    if (found == texts.end()) {
      return fail("noise function " + name + " is listed without a text, or listed twice");
    }
    sources.push_back(std::move(found->second));
    // Erasing the text means a name listed twice finds no text the second time, so a duplicate
    // fails instead of being emitted twice.
    texts.erase(found);
  }
  return sources;
}

}  // namespace velto::wgsl_noise_stdlib
