#include "rework/node_graph_codegen/wgsl_literal.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace velto::node_graph_codegen {

float to_f32(double value) {
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  constexpr double kMax = static_cast<double>(std::numeric_limits<float>::max());
  // Halfway between the largest float and 2^128: from there on, round-to-nearest (ties to even,
  // and the largest float's last bit is odd) gives an infinity.
  constexpr double kOverflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
  const double magnitude = std::fabs(value);
  if (magnitude >= kOverflow) {
    return value < 0 ? -std::numeric_limits<float>::infinity()
                     : std::numeric_limits<float>::infinity();
  }
  if (magnitude > kMax) {
    return value < 0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
  }
  return static_cast<float>(value);
}

std::string_view f32_bits_function_wgsl() {
  return "\nfn ng_f32_bits(bits: u32) -> f32 {\n"
         "    return bitcast<f32>(bits);\n"
         "}\n";
}

bool calls_f32_bits(std::string_view wgsl) { return wgsl.find("ng_f32_bits(") != std::string_view::npos; }

void append_f32_literal(std::string& out, double value) {
  const float single = to_f32(value);
  if (std::isnan(single)) {
    out += "ng_f32_bits(0x7fc00000u)";
    return;
  }
  if (std::isinf(single)) {
    out += single < 0 ? "ng_f32_bits(0xff800000u)" : "ng_f32_bits(0x7f800000u)";
    return;
  }
  // 39 digits hold the largest float's integer part; sign, point and a decimal fit beside it.
  std::array<char, 64> buffer{};
  std::to_chars_result written{};
  if (std::trunc(single) == single) {
    // A whole value: its exact digits, then ".0" (the double holds the float exactly).
    written = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                            static_cast<double>(single), std::chars_format::fixed, 1);
  } else {
    // Shortest round-trip digits of the float itself, in fixed notation.
    written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), single,
                            std::chars_format::fixed);
  }
  out.append(buffer.data(), written.ptr);
}

std::string f32_literal(double value) {
  std::string out;
  append_f32_literal(out, value);
  return out;
}

Result<std::string> wgsl_literal(const Constant& constant) {
  std::string out;
  switch (constant.size) {
    case 1:
      append_f32_literal(out, constant[0]);
      return out;
    case 2:
      out = "vec2<f32>(";
      break;
    case 3:
      out = "vec3<f32>(";
      break;
    case 4:
      out = "vec4<f32>(";
      break;
    default:
      return fail(
          "internal error: entered unreachable code: socket component counts are always 1..=4, "
          "got " +
          std::to_string(constant.size));
  }
  for (std::size_t i = 0; i < constant.size; ++i) {
    if (i > 0) out += ", ";
    append_f32_literal(out, constant[i]);
  }
  out += ')';
  return out;
}

}  // namespace velto::node_graph_codegen
