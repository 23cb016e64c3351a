#pragma once
// List helpers of the emission rules. Pure; any thread.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/param_value.h"

namespace velto::node_graph_codegen {

// The points (stops) in ascending order of x (position), equal keys in list order. The node's own
// list keeps its order; the pointers point into it.
std::vector<const model::CurvePoint*> sort_curve_points(const std::vector<model::CurvePoint>& points);
std::vector<const model::ColorStop*> sort_color_stops(const std::vector<model::ColorStop>& stops);

// One output per component name of a `width`-wide vector ("x", "y", then "z", "w"): the name and
// the text "{vector}.{name}".
std::vector<std::pair<std::string_view, std::string>> separate_vector_outputs(std::string_view vector,
                                                                              std::size_t width);

}  // namespace velto::node_graph_codegen
