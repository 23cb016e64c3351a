/*
 * Gives every node kind its ordered input and output sockets with their types, and supplies the
 * small type helpers that the graph checks and the generator share. node_sockets dispatches on the
 * kind's variant and builds each list inline. Math and vector-math kinds go through their own
 * tables, where the operation alone picks how many sockets there are and the width only picks the
 * vector type. Also here: the conversions from a vector width to a socket type or component count,
 * the type names used in error messages, and the rule for which output type may feed which input
 * type.
 */
#include "rework/node_graph/node_sockets.h"

#include <type_traits>

namespace velto::node_graph {

using model::MathOp;
using model::NodeKind;
using model::NoiseDim;
using model::VectorDim;
using model::VectorMathOp;

// A value outside the three named widths falls past the switch and gets Vec4, which matches the
// fallback of 4 in vector_width.
SocketType vector_type(VectorDim dim) {
  switch (dim) {
    case VectorDim::Two: return SocketType::Vec2;
    case VectorDim::Three: return SocketType::Vec3;
    case VectorDim::Four: return SocketType::Vec4;
  }
  return SocketType::Vec4;
}

std::size_t vector_width(VectorDim dim) {
  switch (dim) {
    case VectorDim::Two: return 2;
    case VectorDim::Three: return 3;
    case VectorDim::Four: return 4;
  }
  return 4;
}

namespace {

// Short names that keep the socket tables below on one line each.
constexpr SocketType kFloat = SocketType::Float;
constexpr SocketType kColor = SocketType::Color;

// NoiseDim::Two gives a Vec2 position; any other dim gives Vec3.
SocketType noise_position_type(NoiseDim dim) {
  return dim == NoiseDim::Two ? SocketType::Vec2 : SocketType::Vec3;
}

}  // namespace

// Each unary operation takes one "value" input. Pow, Clamp and Mix have their own named inputs.
// Every binary operation breaks out of the switch to the shared two-input shape at the end; for
// example, Modulo gives inputs a and b and one output, result, all Float.
NodeSockets math_sockets(MathOp op) {
  switch (op) {
    case MathOp::Sin:
    case MathOp::Cos:
    case MathOp::Absolute:
    case MathOp::Floor:
    case MathOp::Fract:
    case MathOp::Sqrt:
      return {{{"value", kFloat}}, {{"result", kFloat}}};
    case MathOp::Pow:
      return {{{"base", kFloat}, {"exponent", kFloat}}, {{"result", kFloat}}};
    case MathOp::Clamp:
      return {{{"value", kFloat}, {"min", kFloat}, {"max", kFloat}}, {{"result", kFloat}}};
    case MathOp::Mix:
      return {{{"a", kFloat}, {"b", kFloat}, {"t", kFloat}}, {{"result", kFloat}}};
    case MathOp::Add:
    case MathOp::Subtract:
    case MathOp::Multiply:
    case MathOp::Divide:
    case MathOp::Min:
    case MathOp::Max:
    case MathOp::Modulo:
      break;
  }
  return {{{"a", kFloat}, {"b", kFloat}}, {{"result", kFloat}}};
}

// The width sets the type v used by every vector socket. Mix's t stays a scalar, and Length, Dot
// and Distance reduce to a Float result. For example, Dot with VectorDim::Three gives inputs a:
// Vec3 and b: Vec3 and output result: Float. Cross gets the same shape as Add here; validate
// rejects a Cross whose width is not three.
NodeSockets vector_math_sockets(VectorMathOp op, VectorDim dim) {
  const SocketType v = vector_type(dim);
  switch (op) {
    case VectorMathOp::Mix:
      return {{{"a", v}, {"b", v}, {"t", kFloat}}, {{"result", v}}};
    case VectorMathOp::Clamp:
      return {{{"value", v}, {"min", v}, {"max", v}}, {{"result", v}}};
    case VectorMathOp::Normalize:
      return {{{"value", v}}, {{"result", v}}};
    case VectorMathOp::Length:
      return {{{"value", v}}, {{"result", kFloat}}};
    case VectorMathOp::Dot:
    case VectorMathOp::Distance:
      return {{{"a", v}, {"b", v}}, {{"result", kFloat}}};
    case VectorMathOp::Add:
    case VectorMathOp::Subtract:
    case VectorMathOp::Multiply:
    case VectorMathOp::Divide:
    case VectorMathOp::Cross:
    case VectorMathOp::Min:
    case VectorMathOp::Max:
      break;
  }
  return {{{"a", v}, {"b", v}}, {{"result", v}}};
}

namespace {

// The component sockets "x", "y", then "z" and "w" as far as the width goes.
SocketList component_sockets(VectorDim dim) {
  // Two gives x, y; Three gives x, y, z; Four gives x, y, z, w.
  SocketList list{{"x", kFloat}, {"y", kFloat}};
  if (dim != VectorDim::Two) list.push_back({"z", kFloat});
  if (dim == VectorDim::Four) list.push_back({"w", kFloat});
  return list;
}

}  // namespace

// The if-constexpr chain is compiled once for each variant alternative. The final static_assert
// makes any alternative without its own branch, other than Output, a compile error instead of a
// silent fall into the Output shape.
NodeSockets node_sockets(const NodeKind& kind) {
  return std::visit(
      [](const auto& k) -> NodeSockets {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, NodeKind::Math>) {
          return math_sockets(k.op);
        } else if constexpr (std::is_same_v<K, NodeKind::VectorMath>) {
          return vector_math_sockets(k.op, k.dim);
        } else if constexpr (std::is_same_v<K, NodeKind::Noise>) {
          return {{{"position", noise_position_type(k.dim)}, {"scale", kFloat}},
                  {{"value", kFloat}}};
        } else if constexpr (std::is_same_v<K, NodeKind::Fbm>) {
          return {{{"position", noise_position_type(k.dim)},
                   {"scale", kFloat},
                   {"octaves", kFloat},
                   {"lacunarity", kFloat},
                   {"gain", kFloat}},
                  {{"value", kFloat}}};
        } else if constexpr (std::is_same_v<K, NodeKind::InputTime>) {
          // Input kinds have no input sockets, so nothing can connect into them.
          return {{}, {{"seconds", kFloat}, {"frame", kFloat}}};
        } else if constexpr (std::is_same_v<K, NodeKind::InputUv>) {
          return {{}, {{"uv", SocketType::Vec2}}};
        } else if constexpr (std::is_same_v<K, NodeKind::InputParameter>) {
          // The output's type comes from the node's own value_type, so it can be any socket type.
          return {{}, {{"value", k.value_type}}};
        } else if constexpr (std::is_same_v<K, NodeKind::InputTrack>) {
          return {{{"uv", SocketType::Vec2}}, {{"color", kColor}, {"alpha", kFloat}}};
        } else if constexpr (std::is_same_v<K, NodeKind::InputAudio>) {
          return {{{"freq", kFloat}, {"time", kFloat}},
                  {{"level", kFloat}, {"spectrum", kFloat}, {"waveform", kFloat}, {"transient", kFloat}}};
        } else if constexpr (std::is_same_v<K, NodeKind::ColorRamp>) {
          return {{{"fac", kFloat}}, {{"color", kColor}, {"alpha", kFloat}}};
        } else if constexpr (std::is_same_v<K, NodeKind::CombineRgb>) {
          return {{{"r", kFloat}, {"g", kFloat}, {"b", kFloat}, {"a", kFloat}}, {{"color", kColor}}};
        } else if constexpr (std::is_same_v<K, NodeKind::Mix>) {
          return {{{"fac", kFloat}, {"a", kColor}, {"b", kColor}}, {{"result", kColor}}};
        } else if constexpr (std::is_same_v<K, NodeKind::RgbCurve>) {
          return {{{"fac", kFloat}, {"color", kColor}}, {{"color", kColor}}};
        } else if constexpr (std::is_same_v<K, NodeKind::SeparateRgb>) {
          return {{{"color", kColor}}, {{"r", kFloat}, {"g", kFloat}, {"b", kFloat}, {"a", kFloat}}};
        } else if constexpr (std::is_same_v<K, NodeKind::CombineVector>) {
          // CombineVector and SeparateVector mirror each other: components in and the vector out,
          // or the reverse.
          return {component_sockets(k.dim), {{"vector", vector_type(k.dim)}}};
        } else if constexpr (std::is_same_v<K, NodeKind::SeparateVector>) {
          return {{{"vector", vector_type(k.dim)}}, component_sockets(k.dim)};
        } else {
          static_assert(std::is_same_v<K, NodeKind::Output>);
          // Output has one Vec4 input and no outputs. types_compatible also lets a Color output
          // feed it.
          return {{{"color", SocketType::Vec4}}, {}};
        }
      },
      kind.variant);
}

// An out-of-range value falls past the switch and is named "Texture2D", like the last case.
std::string_view socket_type_name(SocketType type) {
  switch (type) {
    case SocketType::Float: return "Float";
    case SocketType::Vec2: return "Vec2";
    case SocketType::Vec3: return "Vec3";
    case SocketType::Vec4: return "Vec4";
    case SocketType::Color: return "Color";
    case SocketType::Texture2d: return "Texture2D";
  }
  return "Texture2D";
}

// Equal types always match. Apart from that, only the two four-wide types match each other: Color
// to Vec4 or Vec4 to Color is allowed, but Vec3 to Vec4 and Float to Vec2 are refused.
bool types_compatible(SocketType from, SocketType to) {
  if (from == to) return true;
  const auto is_four_wide = [](SocketType t) { return t == SocketType::Vec4 || t == SocketType::Color; };
  return is_four_wide(from) && is_four_wide(to);
}

}  // namespace velto::node_graph
