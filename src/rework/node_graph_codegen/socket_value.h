#pragma once
// The value of one socket while a graph is generated: a WGSL expression, or a constant of 1 to 4
// components that folding can still compute with.

#include <array>
#include <bit>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace velto::node_graph_codegen {

// Up to four 64-bit components; `size` says how many are in use.
struct Constant {
  std::array<double, 4> values{};
  std::size_t size = 0;

  Constant() = default;
  Constant(std::initializer_list<double> components) {
    for (double component : components) {
      if (size == values.size()) break;
      values[size++] = component;
    }
  }
  // `count` zeros, capped at four.
  static Constant zeros(std::size_t count) {
    Constant constant;
    constant.size = count < 4 ? count : 4;
    return constant;
  }
  double operator[](std::size_t index) const { return values[index]; }
  bool operator==(const Constant& other) const {
    if (size != other.size) return false;
    for (std::size_t i = 0; i < size; ++i) {
      // Bitwise equality of the used components, so that -0 and NaN compare as written.
      if (std::bit_cast<unsigned long long>(values[i]) !=
          std::bit_cast<unsigned long long>(other.values[i])) {
        return false;
      }
    }
    return true;
  }
};

struct Expression {
  Expression() = default;
  explicit Expression(std::string text_, std::optional<Constant> value_ = std::nullopt)
      : text(std::move(text_)), value(std::move(value_)) {}

  std::string text;
  // The value when the text is a constant expression of the compiler, such as a component of a
  // constant colour ("vec4<f32>(0.0, 0.0, 0.0, 0.0).r"): the compiler evaluates such text itself
  // and rejects a NaN or infinite result, so rules that would build one check it first.
  std::optional<Constant> value;
  bool operator==(const Expression&) const = default;
};

using SocketValue = std::variant<Expression, Constant>;

inline bool is_constant(const SocketValue& value) {
  return std::holds_alternative<Constant>(value);
}

// The value of a constant, or of an expression whose value is known; else none.
inline std::optional<Constant> known_value(const SocketValue& value) {
  if (const auto* constant = std::get_if<Constant>(&value)) return *constant;
  return std::get<Expression>(value).value;
}

}  // namespace velto::node_graph_codegen
