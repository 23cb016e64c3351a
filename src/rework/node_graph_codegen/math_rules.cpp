/*
 * Turns math and vectorMath nodes into either a folded constant or a let-bound WGSL template. The
 * emit functions first try folding. When every input is a constant, any value from fold_math or
 * fold_vector_math replaces the node. When some inputs are expressions with known values, the fold
 * is kept only where the WGSL compiler would reject the template's constant expression: a result
 * that is not finite as f32, or a clamp whose low bound is above its high bound. Otherwise the
 * input count is checked, and the template text from math_template or vector_math_template is
 * bound through GeneratorState::emit_let under "result".
 */
#include "rework/node_graph_codegen/math_rules.h"

#include <cmath>
#include <string>
#include <utility>

#include "rework/node_graph/node_sockets.h"
#include "rework/node_graph_codegen/constant_folding.h"
#include "rework/node_graph_codegen/wgsl_literal.h"

namespace velto::node_graph_codegen {

using model::MathOp;
using model::VectorMathOp;

namespace {

// Guards every v[i] or args[i] read that follows. For example, have 1 and need 2 fails with
// "operation needs 2 inputs, got 1".
Result<void> need_inputs(std::size_t have, std::size_t need) {
  if (have >= need) return {};
  return fail("internal error: operation needs " + std::to_string(need) + " inputs, got " +
              std::to_string(have));
}

// Keeps the per-index loops up to the node's width inside the constant's components. A
// two-component constant checked against width 3 fails.
Result<void> need_width(const Constant& vector, std::size_t width) {
  if (vector.size >= width) return {};
  return fail("internal error: vector input has " + std::to_string(vector.size) +
              " components, the node needs " + std::to_string(width));
}

std::size_t input_count(MathOp op) { return node_graph::math_sockets(op).inputs.size(); }

// Counts the sockets of the two-dimensional layout of `op`, and this count is used for every node
// width.
std::size_t input_count(VectorMathOp op) {
  return node_graph::vector_math_sockets(op, model::VectorDim::Two).inputs.size();
}

// Joins already-formed WGSL texts as arguments. For example, call("clamp", {"x", "0.0", "1.0"})
// gives "clamp(x, 0.0, 1.0)".
std::string call(std::string_view function, const std::vector<std::string>& args) {
  std::string text(function);
  text += '(';
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += ", ";
    text += args[i];
  }
  text += ')';
  return text;
}

// Reads only the first two texts and parenthesises the result, so it can nest inside another
// template without precedence changes.
std::string infix(std::string_view op, const std::vector<std::string>& args) {
  return "(" + args[0] + " " + std::string(op) + " " + args[1] + ")";
}

std::string math_template(MathOp op, const std::vector<std::string>& a) {
  switch (op) {
    case MathOp::Add: return infix("+", a);
    case MathOp::Subtract: return infix("-", a);
    case MathOp::Multiply: return infix("*", a);
    case MathOp::Divide: return infix("/", a);
    case MathOp::Sin: return call("sin", a);
    case MathOp::Cos: return call("cos", a);
    case MathOp::Pow: return call("pow", a);
    case MathOp::Clamp: return call("clamp", a);
    case MathOp::Mix: return call("mix", a);
    case MathOp::Min: return call("min", a);
    case MathOp::Max: return call("max", a);
    case MathOp::Absolute: return call("abs", a);
    case MathOp::Floor: return call("floor", a);
    case MathOp::Fract: return call("fract", a);
    case MathOp::Sqrt: return call("sqrt", a);
    // A floored modulo, spelled out so that the sign follows the divisor as in fold_math. With a =
    // -1 and b = 3, it gives -1 - 3 * floor(-1 / 3) = 2, where WGSL's % would give -1.
    case MathOp::Modulo: return "(" + a[0] + " - " + a[1] + " * floor(" + a[0] + " / " + a[1] + "))";
  }
  // Reached only for a value outside the listed ops, and gives an empty text.
  return {};
}

std::string vector_math_template(VectorMathOp op, const std::vector<std::string>& a) {
  switch (op) {
    case VectorMathOp::Add: return infix("+", a);
    case VectorMathOp::Subtract: return infix("-", a);
    case VectorMathOp::Multiply: return infix("*", a);
    case VectorMathOp::Divide: return infix("/", a);
    case VectorMathOp::Dot: return call("dot", a);
    case VectorMathOp::Cross: return call("cross", a);
    case VectorMathOp::Mix: return call("mix", a);
    case VectorMathOp::Min: return call("min", a);
    case VectorMathOp::Max: return call("max", a);
    case VectorMathOp::Clamp: return call("clamp", a);
    case VectorMathOp::Normalize: return call("normalize", a);
    case VectorMathOp::Length: return call("length", a);
    case VectorMathOp::Distance: return call("distance", a);
  }
  return {};
}

// Whether every component stays finite as a 32-bit float.
bool finite_f32(const Constant& value) {
  for (std::size_t i = 0; i < value.size; ++i) {
    // A double such as 1e39 is finite but becomes infinite once narrowed to f32, whose largest
    // value is about 3.4e38, so it counts as not finite here.
    if (!std::isfinite(to_f32(value[i]))) return false;
  }
  return true;
}

// A vector clamp with some lower bound above its upper bound (needs three inputs of `width`).
bool unordered_bounds(VectorMathOp op, std::size_t width, const std::vector<Constant>& v) {
  // The loop stops at the shortest of width and the two bound sizes. For example, lows (0, 2) with
  // highs (1, 1) return true at index 1.
  if (op != VectorMathOp::Clamp || v.size() < 3) return false;
  for (std::size_t i = 0; i < width && i < v[1].size && i < v[2].size; ++i) {
    if (v[1][i] > v[2][i]) return true;
  }
  return false;
}

// The template over the input texts, let-bound under "result".
template <class Op, class Template>
Result<SocketValue> emit_template(std::string_view node_id, Op op, Template make,
                                  const std::vector<SocketValue>& inputs, GeneratorState& state) {
  auto texts = input_texts(inputs);
  // A failing input literal stops emission before any let line reaches the body.
  if (!texts) return std::move(texts).take_error();
  // Because emit_let reuses the name of an identical earlier text, two nodes with the same
  // operation and inputs share one let line.
  return state.emit_let(make(op, *texts), node_id, "result");
}

}  // namespace

// Folds in double precision with the same operand order as the templates. The count check runs
// before any index, so v[0] to v[2] are in range for each op.
Result<std::optional<double>> fold_math(MathOp op, const std::vector<double>& v) {
  if (auto enough = need_inputs(v.size(), input_count(op)); !enough) return std::move(enough).take_error();
  switch (op) {
    case MathOp::Add: return std::optional(v[0] + v[1]);
    case MathOp::Subtract: return std::optional(v[0] - v[1]);
    case MathOp::Multiply: return std::optional(v[0] * v[1]);
    case MathOp::Divide: return std::optional(v[0] / v[1]);
    case MathOp::Sin: return std::optional(std::sin(v[0]));
    case MathOp::Cos: return std::optional(std::cos(v[0]));
    case MathOp::Pow: return std::optional(std::pow(v[0], v[1]));
    case MathOp::Clamp: return fold_clamp_scalar(v[0], v[1], v[2]);
    // Matches WGSL mix(a, b, t) = a + (b - a) * t. For example, a = 2, b = 6 and t = 0.25 give 3.
    case MathOp::Mix: return std::optional((v[1] - v[0]) * v[2] + v[0]);
    case MathOp::Min: return std::optional(min_ignoring_nan(v[0], v[1]));
    case MathOp::Max: return std::optional(max_ignoring_nan(v[0], v[1]));
    case MathOp::Absolute: return std::optional(std::fabs(v[0]));
    case MathOp::Floor: return std::optional(std::floor(v[0]));
    case MathOp::Fract: return std::optional(v[0] - std::floor(v[0]));
    case MathOp::Sqrt: return std::optional(std::sqrt(v[0]));
    // The same floored formula as the template: 7.5 mod 2 = 7.5 - floor(3.75) * 2 = 1.5. A divisor
    // of 0 gives NaN, because floor(x / 0) * 0 is infinity times zero or NaN.
    case MathOp::Modulo: return std::optional(v[0] - std::floor(v[0] / v[1]) * v[1]);
  }
  // No value for an unlisted op, which sends emit_math on to the template.
  return std::optional<double>();
}

// Component-wise ops go to the constant_folding helpers. Ops that read components by index first
// check operand widths against n, the node's width.
Result<std::optional<Constant>> fold_vector_math(VectorMathOp op, std::size_t n,
                                                 const std::vector<Constant>& v) {
  if (auto enough = need_inputs(v.size(), input_count(op)); !enough) return std::move(enough).take_error();
  // Operations that read components by index need every vector operand at the node's width.
  const auto need_all_wide = [&](std::size_t count) -> Result<void> {
    for (std::size_t i = 0; i < count; ++i) {
      if (auto wide = need_width(v[i], n); !wide) return wide;
    }
    return {};
  };
  switch (op) {
    case VectorMathOp::Add: return std::optional(fold_add(v[0], v[1]));
    case VectorMathOp::Subtract: return std::optional(fold_subtract(v[0], v[1]));
    case VectorMathOp::Multiply: return std::optional(fold_multiply(v[0], v[1]));
    case VectorMathOp::Divide: return std::optional(fold_divide(v[0], v[1]));
    case VectorMathOp::Min: return std::optional(fold_min(v[0], v[1]));
    case VectorMathOp::Max: return std::optional(fold_max(v[0], v[1]));
    case VectorMathOp::Mix: {
      // Only the factor's first component is read, so one scalar factor mixes every component.
      if (v[2].size == 0) return fail("internal error: mix factor has no component");
      return std::optional(fold_mix(v[0], v[1], v[2][0]));
    }
    case VectorMathOp::Dot: {
      if (auto wide = need_all_wide(2); !wide) return std::move(wide).take_error();
      // Dot and the other reducing ops fold to a one-component constant.
      return std::optional(Constant{fold_dot(v[0], v[1], n)});
    }
    case VectorMathOp::Cross: {
      // Cross reads three components of each operand whatever n is.
      if (v[0].size < 3 || v[1].size < 3) {
        return fail("internal error: cross product needs three components");
      }
      return std::optional(fold_cross(v[0], v[1]));
    }
    case VectorMathOp::Clamp: {
      if (auto wide = need_all_wide(3); !wide) return std::move(wide).take_error();
      // The result starts as n zeros. If any single component's clamp does not fold, for example
      // because of a NaN bound, the whole vector is left unfolded and the template goes to the
      // shader.
      Constant result = Constant::zeros(n);
      for (std::size_t i = 0; i < n; ++i) {
        const auto clamped = fold_clamp_scalar(v[0][i], v[1][i], v[2][i]);
        if (!clamped) return std::optional<Constant>();
        result.values[i] = *clamped;
      }
      return std::optional(result);
    }
    case VectorMathOp::Normalize: {
      if (auto wide = need_all_wide(1); !wide) return std::move(wide).take_error();
      const double squared = fold_squared_length(v[0], n);
      // Also catches NaN: a zero or undefined length folds to zeros rather than NaN.
      if (!(squared > 0.0)) return std::optional(Constant::zeros(n));
      // For example, (3, 4) has squared length 25 and length 5, and is passed to fold_normalize
      // with that length.
      return std::optional(fold_normalize(v[0], n, std::sqrt(squared)));
    }
    case VectorMathOp::Length: {
      if (auto wide = need_all_wide(1); !wide) return std::move(wide).take_error();
      // (3, 4) folds to the one-component constant 5.
      return std::optional(Constant{std::sqrt(fold_squared_length(v[0], n))});
    }
    case VectorMathOp::Distance: {
      if (auto wide = need_all_wide(2); !wide) return std::move(wide).take_error();
      return std::optional(Constant{std::sqrt(fold_squared_distance(v[0], v[1], n))});
    }
  }
  return std::optional<Constant>();
}

Result<SocketValue> emit_math(std::string_view node_id, MathOp op,
                              const std::vector<SocketValue>& inputs, GeneratorState& state) {
  // All inputs are constants, so any folded value becomes the node's output and no let line is
  // written. A fold with no value falls through to the template.
  if (const auto scalars = constant_scalars(inputs)) {
    auto folded = fold_math(op, *scalars);
    if (!folded) return std::move(folded).take_error();
    if (*folded) return SocketValue(Constant{**folded});
  } else if (const auto known = known_scalars(inputs)) {
    // Constant expressions among the inputs: the template stays unless the compiler would reject it.
    auto folded = fold_math(op, *known);
    if (!folded) return std::move(folded).take_error();
    // A known clamp(x, 1, 0) has its low bound above its high bound and is folded, because the
    // compiler would reject that constant call.
    const bool unordered = op == MathOp::Clamp && (*known)[1] > (*known)[2];
    if (*folded && (unordered || !finite_f32(Constant{**folded}))) return SocketValue(Constant{**folded});
  }
  // Checked again here because both folding branches are skipped when an input is neither constant
  // nor known.
  if (auto enough = need_inputs(inputs.size(), input_count(op)); !enough) return std::move(enough).take_error();
  return emit_template(node_id, op, math_template, inputs, state);
}

Result<SocketValue> emit_vector_math(std::string_view node_id, const model::NodeKind::VectorMath& kind,
                                     const std::vector<SocketValue>& inputs, GeneratorState& state) {
  // The width comes from the node's dimension and is passed to every fold as n.
  const std::size_t width = node_graph::vector_width(kind.dim);
  if (const auto vectors = constant_vectors(inputs)) {
    auto folded = fold_vector_math(kind.op, width, *vectors);
    if (!folded) return std::move(folded).take_error();
    if (*folded) return SocketValue(**folded);
  } else if (const auto known = known_vectors(inputs)) {
    // As for math: fold only what the compiler would reject.
    auto folded = fold_vector_math(kind.op, width, *known);
    if (!folded) return std::move(folded).take_error();
    // As for math, a known fold is kept only for unordered clamp bounds or a result that is not
    // finite in f32.
    if (*folded && (unordered_bounds(kind.op, width, *known) || !finite_f32(**folded))) return SocketValue(**folded);
  }
  if (auto enough = need_inputs(inputs.size(), input_count(kind.op)); !enough) return std::move(enough).take_error();
  return emit_template(node_id, kind.op, vector_math_template, inputs, state);
}

}  // namespace velto::node_graph_codegen
