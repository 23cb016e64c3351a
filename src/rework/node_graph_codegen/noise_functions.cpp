/*
 * Maps each recorded noise need to the name of its library function, then gathers those functions'
 * texts into one string. The base function's closure is pulled from the library table into a
 * shared selection. For an fbm need, a generated fbm wrapper around that base function is added
 * too. The selection's names and texts are then turned into sources and joined.
 */
#include "rework/node_graph_codegen/noise_functions.h"

#include "rework/wgsl_noise_stdlib/fbm_function.h"
#include "rework/wgsl_noise_stdlib/stdlib_closure.h"

namespace velto::node_graph_codegen {

namespace stdlib = velto::wgsl_noise_stdlib;

std::string_view noise_function_name(model::NoiseBasis basis, model::NoiseDim dim) {
  const bool two = dim == model::NoiseDim::Two;
  // Any basis other than Perlin takes the simplex names.
  if (basis == model::NoiseBasis::Perlin) return two ? "ng_perlin2" : "ng_perlin3";
  return two ? "ng_simplex2" : "ng_simplex3";
}

std::string_view fbm_function_name(model::NoiseBasis basis, model::NoiseDim dim) {
  const bool two = dim == model::NoiseDim::Two;
  if (basis == model::NoiseBasis::Perlin) return two ? "ng_fbm_perlin2" : "ng_fbm_perlin3";
  return two ? "ng_fbm_simplex2" : "ng_fbm_simplex3";
}

Result<std::string> noise_library_text(const std::vector<NoiseNeed>& needs) {
  stdlib::StdlibSelection selection;
  for (const NoiseNeed& need : needs) {
    const std::string_view base = noise_function_name(need.basis, need.dim);
    const stdlib::StdlibFunction* entry = stdlib::find_stdlib_function(base);
    if (entry == nullptr) return fail("stdlib dep name must match a known function");
    // The selection is shared across all needs, so a closure that two needs share is gathered into
    // it once.
    if (auto added = stdlib::stdlib_functions_for(*entry, selection); !added) {
      return std::move(added).take_error();
    }
    if (need.fbm) {
      const std::string_view fbm = fbm_function_name(need.basis, need.dim);
      // Two fbm needs with the same basis and dimension would otherwise add the same wrapper
      // twice.
      if (!selection.seen.contains(fbm)) {
        // The wrapper's position parameter matches the base function's dimension.
        const std::string_view position = need.dim == model::NoiseDim::Two ? "vec2<f32>" : "vec3<f32>";
        stdlib::add_stdlib_text(std::string(fbm), stdlib::fbm_function_wgsl(fbm, position, base),
                                selection);
      }
    }
  }
  auto sources = stdlib::stdlib_sources(selection.names, selection.texts);
  if (!sources) return std::move(sources).take_error();
  std::string text;
  // With no needs nothing was selected, so the result is the empty string.
  for (std::size_t i = 0; i < sources->size(); ++i) {
    if (i > 0) text += '\n';
    text += (*sources)[i];
  }
  return text;
}

}  // namespace velto::node_graph_codegen
