#pragma once
// The fixed table of WGSL noise functions. Each entry's text begins with a line break and ends
// with "}" and a line break, so that the generator can join entries with one more line break and
// get one blank line between functions. All functions work on f32.

#include <span>
#include <string_view>

namespace velto::wgsl_noise_stdlib {

struct StdlibFunction {
  std::string_view name;
  // Names of the table functions that `wgsl` calls, in the order they are needed.
  std::span<const std::string_view> deps;
  std::string_view wgsl;
};

// The eight entries, in table order: ng_hash21, ng_hash31, ng_grad2, ng_grad3, ng_perlin2,
// ng_perlin3, ng_simplex2, ng_simplex3. Static storage; any thread.
std::span<const StdlibFunction> stdlib_table();

// The entry named `name`, searching the table in its order; nullptr when none has that name.
const StdlibFunction* find_stdlib_function(std::string_view name);

}  // namespace velto::wgsl_noise_stdlib
