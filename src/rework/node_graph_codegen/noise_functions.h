#pragma once
// Which noise-library functions a shader calls, and their texts in emission order.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "model/node_kind_enums.h"
#include "rework/node_graph_codegen/generator_state.h"

namespace velto::node_graph_codegen {

// "ng_perlin2", "ng_perlin3", "ng_simplex2", "ng_simplex3" by basis and dimension.
std::string_view noise_function_name(model::NoiseBasis basis, model::NoiseDim dim);
// "ng_fbm_perlin2" and so on.
std::string_view fbm_function_name(model::NoiseBasis basis, model::NoiseDim dim);

// The library texts the needs call for, joined by "\n": for each need in order, its base
// function's closure, then for an fbm need its fbm function unless already added. Empty for no
// needs. Fails only on a broken library table.
Result<std::string> noise_library_text(const std::vector<NoiseNeed>& needs);

}  // namespace velto::node_graph_codegen
