#include "rework/node_graph_codegen/ramp_and_curve.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "rework/node_graph_codegen/list_operations.h"
#include "rework/node_graph_codegen/wgsl_literal.h"

namespace velto::node_graph_codegen {
namespace {

constexpr double kMinimumSpan = 0.000001;

std::string color_literal(const std::array<double, 4>& color) {
  std::string text = "vec4<f32>(";
  for (std::size_t i = 0; i < color.size(); ++i) {
    if (i > 0) text += ", ";
    append_f32_literal(text, color[i]);
  }
  text += ')';
  return text;
}

// The compiler's own 32-bit evaluation of "(x - lo) / span" for a constant x, when it overflows
// (which the compiler rejects); none otherwise. Bounds that are not finite as 32-bit floats are
// written as run-time values, so nothing is evaluated then.
std::optional<float> overflowing_factor(double x, double lo, double hi) {
  const float x32 = to_f32(x);
  const float lo32 = to_f32(lo);
  const float span32 = to_f32(std::max(hi - lo, kMinimumSpan));
  if (!std::isfinite(x32) || !std::isfinite(lo32) || !std::isfinite(span32)) return std::nullopt;
  const float quotient = (x32 - lo32) / span32;
  if (std::isfinite(quotient)) return std::nullopt;
  return quotient;
}

// "clamp((x - lo) / span, 0.0, 1.0)"; for a constant x (`x_value`) whose quotient overflows, the
// clamped value itself, as the shader would compute it at run time. It is written as a typed f32
// so that a segment of literals alone still has a concrete type.
std::string segment_factor(std::string_view x, double lo, double hi, std::optional<double> x_value) {
  if (x_value) {
    if (const auto overflow = overflowing_factor(*x_value, lo, hi)) return *overflow > 0 ? "f32(1.0)" : "f32(0.0)";
  }
  std::string text = "clamp((";
  text += x;
  text += " - ";
  append_f32_literal(text, lo);
  text += ") / ";
  append_f32_literal(text, std::max(hi - lo, kMinimumSpan));
  text += ", 0.0, 1.0)";
  return text;
}

// "select(accumulated, segment, x <= edge)"
std::string select_below(const std::string& accumulated, const std::string& segment,
                         std::string_view x, double edge) {
  std::string text = "select(";
  text += accumulated;
  text += ", ";
  text += segment;
  text += ", ";
  text += x;
  text += " <= ";
  append_f32_literal(text, edge);
  text += ')';
  return text;
}

std::string mix_call(const std::string& a, const std::string& b, const std::string& t) {
  return "mix(" + a + ", " + b + ", " + t + ")";
}

}  // namespace

std::string ramp_expression(std::string_view fac, model::RampInterpolation interpolation,
                            const std::vector<model::ColorStop>& stops, std::optional<double> fac_value) {
  if (stops.empty()) return "vec4<f32>(0.0, 0.0, 0.0, 0.0)";
  const auto sorted = sort_color_stops(stops);
  std::string expression = color_literal(sorted.back()->color);
  for (std::size_t i = sorted.size() - 1; i >= 1; --i) {
    const model::ColorStop& lower = *sorted[i - 1];
    const model::ColorStop& upper = *sorted[i];
    std::string segment = color_literal(lower.color);
    if (interpolation == model::RampInterpolation::Linear) {
      segment = mix_call(segment, color_literal(upper.color),
                         segment_factor(fac, lower.position, upper.position, fac_value));
    }
    expression = select_below(expression, segment, fac, upper.position);
  }
  return expression;
}

std::string curve_expression(std::string_view color, std::string_view fac,
                             const std::vector<model::CurvePoint>& points, const std::optional<Constant>& color_value) {
  const std::string c(color);
  std::string curved;
  if (points.empty()) {
    curved = c + ".rgb";
  } else {
    const auto sorted = sort_curve_points(points);
    curved = "vec3<f32>(";
    std::size_t index = 0;
    for (std::string_view channel : {"r", "g", "b"}) {
      std::optional<double> value;
      if (color_value && index < color_value->size) value = (*color_value)[index];
      ++index;
      const std::string input = c + "." + std::string(channel);
      std::string expression = f32_literal(sorted.back()->y);
      for (std::size_t i = sorted.size() - 1; i >= 1; --i) {
        const model::CurvePoint& lower = *sorted[i - 1];
        const model::CurvePoint& upper = *sorted[i];
        const std::string segment = mix_call(f32_literal(lower.y), f32_literal(upper.y),
                                             segment_factor(input, lower.x, upper.x, value));
        expression = select_below(expression, segment, input, upper.x);
      }
      if (channel != "r") curved += ", ";
      curved += expression;
    }
    curved += ')';
  }
  return "vec4<f32>(mix(" + c + ".rgb, " + curved + ", clamp(" + std::string(fac) + ", 0.0, 1.0)), " +
         c + ".a)";
}

}  // namespace velto::node_graph_codegen
