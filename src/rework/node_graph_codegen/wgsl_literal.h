#pragma once
// WGSL number literals of the generator. Every constant reaches the text as 32-bit floats written
// in fixed notation (WGSL has no float literal for NaN or infinity: those print as "NaN", "inf"
// and "-inf", which shader creation rejects, as intended for a folded division by zero).

#include <string>

#include "base/result.h"
#include "rework/node_graph_codegen/socket_value.h"

namespace velto::node_graph_codegen {

// Rounds a 64-bit float to the nearest 32-bit float, ties to even, overflowing to an infinity of
// the same sign; NaN stays NaN. Done by hand because a plain conversion of a double beyond the
// float range is undefined behaviour in C++.
float to_f32(double value);

// One component: a finite whole value as its exact digits with one decimal ("2.0", "-0.0");
// any other finite value as the shortest fixed-notation text that reads back as the same 32-bit
// value ("0.1", "0.000001", "0.33333334"); otherwise "NaN", "inf" or "-inf". Pure; any thread.
std::string f32_literal(double value);
void append_f32_literal(std::string& out, double value);

// A constant of 1 to 4 components: the one component's text, or "vec2<f32>(x, y)",
// "vec3<f32>(...)", "vec4<f32>(...)". Any other count fails with
// "internal error: entered unreachable code: socket component counts are always 1..=4, got {}".
Result<std::string> wgsl_literal(const Constant& constant);

}  // namespace velto::node_graph_codegen
