#pragma once
// Colour ramps and RGB curves unrolled into chains of WGSL select calls over their sorted stops
// and points. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/node_kind.h"
#include "rework/node_graph_codegen/socket_value.h"

namespace velto::node_graph_codegen {

// The ramp's colour at `fac` (a WGSL f32 expression) as a vec4<f32> expression. No stops give
// transparent black; one stop its colour everywhere. Segments end at each stop's position (x <= P
// picks the lower segment); linear segments mix the neighbouring colours over a span of at least
// 0.000001.
//
// `fac_value` is the value of `fac` when the compiler evaluates it itself (a component of a
// constant). Should a segment's factor then overflow in the compiler's 32-bit arithmetic, which it
// rejects, the factor is written as its clamped value (0.0 or 1.0) instead.
std::string ramp_expression(std::string_view fac, model::RampInterpolation interpolation,
                            const std::vector<model::ColorStop>& stops,
                            std::optional<double> fac_value = std::nullopt);

// `color` with its red, green and blue each mapped through the piecewise-linear curve of
// `points`, blended in by clamp(fac, 0, 1); alpha comes from `color`. No points leave the colour
// as it is. `color_value` is the colour's value when it is a constant; a factor of a channel that
// would overflow is written as for ramp_expression.
std::string curve_expression(std::string_view color, std::string_view fac,
                             const std::vector<model::CurvePoint>& points,
                             const std::optional<Constant>& color_value = std::nullopt);

}  // namespace velto::node_graph_codegen
