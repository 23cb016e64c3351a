#pragma once
// Fractal sums of octaves are not table entries: one text per basis and dimension is built from
// one template, calling the table function of the same basis and dimension.

#include <string>
#include <string_view>

namespace velto::wgsl_noise_stdlib {

// The WGSL text of the fbm function `fbm_name` over positions of `position_type` ("vec2<f32>" or
// "vec3<f32>") that sums octaves of `base_name`. It begins with a line break and ends with "}" and
// a line break, like a table entry. The octave count is truncated toward zero and capped at 8; a
// sum with no octave (or whose weights add to 0 or less) returns 0.0. Pure; any thread.
std::string fbm_function_wgsl(std::string_view fbm_name, std::string_view position_type,
                              std::string_view base_name);

}  // namespace velto::wgsl_noise_stdlib
