#pragma once
// Arithmetic on constants at generation time. Everything runs in 64-bit floats by IEEE rules
// (a zero divisor gives an infinity or NaN) and this library is built without floating-point
// contraction, so a folded value is the same on every compiler.

#include <optional>

#include "rework/node_graph_codegen/socket_value.h"

namespace velto::node_graph_codegen {

// Element-wise over the shorter operand's components; the result has that many.
Constant fold_add(const Constant& a, const Constant& b);
Constant fold_subtract(const Constant& a, const Constant& b);
Constant fold_multiply(const Constant& a, const Constant& b);
Constant fold_divide(const Constant& a, const Constant& b);
// The smaller (greater) of each pair; NaN is ignored when the other is a number; equal values
// (+0 and -0) give b's component.
Constant fold_min(const Constant& a, const Constant& b);
Constant fold_max(const Constant& a, const Constant& b);
// (b - a) * t + a, in exactly this form.
Constant fold_mix(const Constant& a, const Constant& b, double t);
// The first min(n, size) components of `value` divided by `length`.
Constant fold_normalize(const Constant& value, std::size_t n, double length);

// Scalar forms of the same rules.
double min_ignoring_nan(double a, double b);
double max_ignoring_nan(double a, double b);

// min(max(x, lo), hi), NaN when x is NaN; so hi when lo > hi (the compiler would reject such a
// clamp of constants, so it is folded here). None when a bound is NaN: the caller leaves the node
// unfolded, and the NaN bound's literal makes it a run-time clamp.
std::optional<double> fold_clamp_scalar(double x, double lo, double hi);

// Sums over the first n components in the order a1, a0, a2, a3 (the order matters for rounding).
double fold_dot(const Constant& a, const Constant& b, std::size_t n);
double fold_squared_length(const Constant& a, std::size_t n);
double fold_squared_distance(const Constant& a, const Constant& b, std::size_t n);
Constant fold_cross(const Constant& a, const Constant& b);

}  // namespace velto::node_graph_codegen
