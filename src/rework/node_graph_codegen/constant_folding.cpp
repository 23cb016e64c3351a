/*
 * Does arithmetic on constant values while the shader is being generated, so nodes whose inputs
 * are all known can be replaced by their results. The vector operations work component by
 * component over the shorter operand. Min and max skip NaN, clamp reports a NaN bound as not
 * foldable, and the dot-product family adds its terms in a fixed order so that rounding comes out
 * the same every time.
 */
#include "rework/node_graph_codegen/constant_folding.h"

#include <algorithm>
#include <cmath>

namespace velto::node_graph_codegen {
namespace {

template <class Op>
Constant element_wise(const Constant& a, const Constant& b, Op op) {
  // For example, a three-component a and a one-component b give a one-component result.
  Constant result = Constant::zeros(std::min(a.size, b.size));
  for (std::size_t i = 0; i < result.size; ++i) result.values[i] = op(a[i], b[i]);
  return result;
}

}  // namespace

Constant fold_add(const Constant& a, const Constant& b) {
  return element_wise(a, b, [](double x, double y) { return x + y; });
}
Constant fold_subtract(const Constant& a, const Constant& b) {
  return element_wise(a, b, [](double x, double y) { return x - y; });
}
Constant fold_multiply(const Constant& a, const Constant& b) {
  return element_wise(a, b, [](double x, double y) { return x * y; });
}
Constant fold_divide(const Constant& a, const Constant& b) {
  return element_wise(a, b, [](double x, double y) { return x / y; });
}

// When both are NaN, b (NaN) comes back. On a tie, a < b is false, so b wins.
double min_ignoring_nan(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a < b ? a : b;
}
double max_ignoring_nan(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a > b ? a : b;
}

Constant fold_min(const Constant& a, const Constant& b) { return element_wise(a, b, min_ignoring_nan); }
Constant fold_max(const Constant& a, const Constant& b) { return element_wise(a, b, max_ignoring_nan); }

Constant fold_mix(const Constant& a, const Constant& b, double t) {
  // For example, a = 2, b = 6 and t = 0.25 give (6 - 2) * 0.25 + 2 = 3.
  return element_wise(a, b, [t](double x, double y) { return (y - x) * t + x; });
}

// The length is supplied by the caller, so a zero length gives infinities or NaN by IEEE division.
Constant fold_normalize(const Constant& value, std::size_t n, double length) {
  Constant result = Constant::zeros(std::min(n, value.size));
  for (std::size_t i = 0; i < result.size; ++i) result.values[i] = value[i] / length;
  return result;
}

// For example, x = 3, lo = 5 and hi = 1 give raised = 5; then 5 < 1 is false, so the result is hi
// = 1.
std::optional<double> fold_clamp_scalar(double x, double lo, double hi) {
  if (std::isnan(lo) || std::isnan(hi)) return std::nullopt;
  if (std::isnan(x)) return x;
  const double raised = x > lo ? x : lo;
  return raised < hi ? raised : hi;
}

double fold_dot(const Constant& a, const Constant& b, std::size_t n) {
  // Components 1 and 0 are added first, then 2 and 3 only as far as n reaches.
  double sum = a[1] * b[1] + a[0] * b[0];
  if (n >= 3) sum = sum + a[2] * b[2];
  if (n >= 4) sum = sum + a[3] * b[3];
  return sum;
}

double fold_squared_length(const Constant& a, std::size_t n) { return fold_dot(a, a, n); }

double fold_squared_distance(const Constant& a, const Constant& b, std::size_t n) {
  const double d0 = a[0] - b[0];
  const double d1 = a[1] - b[1];
  // The squared differences are added in the same order as in fold_dot.
  double sum = d1 * d1 + d0 * d0;
  if (n >= 3) {
    const double d2 = a[2] - b[2];
    sum = sum + d2 * d2;
  }
  if (n >= 4) {
    const double d3 = a[3] - b[3];
    sum = sum + d3 * d3;
  }
  return sum;
}

Constant fold_cross(const Constant& a, const Constant& b) {
  // The usual cross product of the first three components; for example, (1,0,0) × (0,1,0) gives
  // (0,0,1).
  return Constant{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace velto::node_graph_codegen
