#pragma once
// WGSL number literals of the generator. Every constant reaches the text as 32-bit floats written
// in fixed notation. WGSL has no literal for NaN or an infinity, and its compiler rejects any
// constant expression that yields one, so such a value (a folded division by zero, a ramp stop
// beyond the float range) is written as a call of a small helper function of the shader that
// reinterprets its bits at run time: a user function's result is never a constant expression.

#include <string>
#include <string_view>

#include "base/result.h"
#include "rework/node_graph_codegen/socket_value.h"

namespace velto::node_graph_codegen {

// Rounds a 64-bit float to the nearest 32-bit float, ties to even, overflowing to an infinity of
// the same sign; NaN stays NaN. Done by hand because a plain conversion of a double beyond the
// float range is undefined behaviour in C++.
float to_f32(double value);

// The text of the helper "ng_f32_bits" that non-finite values call (a line break first, like the
// noise library's functions). A shader whose text calls it must also hold the function.
std::string_view f32_bits_function_wgsl();
// Whether `wgsl` calls the helper. Identifiers made from node ids never put "(" right after a
// name, so the call's text cannot appear by accident.
bool calls_f32_bits(std::string_view wgsl);

// One component: a finite whole value as its exact digits with one decimal ("2.0", "-0.0");
// any other finite value as the shortest fixed-notation text that reads back as the same 32-bit
// value ("0.1", "0.000001", "0.33333334"); otherwise "ng_f32_bits(0x7fc00000u)" (NaN),
// "ng_f32_bits(0x7f800000u)" or "ng_f32_bits(0xff800000u)" (an infinity). Pure; any thread.
std::string f32_literal(double value);
void append_f32_literal(std::string& out, double value);

// A constant of 1 to 4 components: the one component's text, or "vec2<f32>(x, y)",
// "vec3<f32>(...)", "vec4<f32>(...)". Any other count fails with
// "internal error: entered unreachable code: socket component counts are always 1..=4, got {}".
Result<std::string> wgsl_literal(const Constant& constant);

}  // namespace velto::node_graph_codegen
