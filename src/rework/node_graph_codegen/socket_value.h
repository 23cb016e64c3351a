#pragma once
// The value of one socket while a graph is generated: a WGSL expression, or a constant of 1 to 4
// components that folding can still compute with.

#include <array>
#include <bit>
#include <cstddef>
#include <initializer_list>
#include <string>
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
  std::string text;
  bool operator==(const Expression&) const = default;
};

using SocketValue = std::variant<Expression, Constant>;

inline bool is_constant(const SocketValue& value) {
  return std::holds_alternative<Constant>(value);
}

}  // namespace velto::node_graph_codegen
