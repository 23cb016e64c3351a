#pragma once
// What a node of a node graph computes: one of 17 kinds with its settings.
//
// In JSON a kind is no nested object: its tag "kind" and the kind's own keys stand beside "id" and
// "position" in the node object (see node_graph.h). The alternatives of NodeKind::Variant are in
// declaration order, so `kind.variant.index()` is the kind's position in kNodeKindWords.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/node_kind_enums.h"
#include "model/param_value.h"
#include "model/read_context.h"

namespace velto::model {

inline constexpr std::array<std::string_view, 17> kNodeKindWords{
    "math", "vectorMath", "noise", "fbm", "inputTime", "inputUv", "inputParameter", "inputTrack",
    "inputAudio", "colorRamp", "combineRgb", "mix", "rgbCurve", "separateRgb", "combineVector",
    "separateVector", "output"};

// The kinds' own records (NodeKind::Math etc. name them). They stand outside NodeKind so that
// their member initialisers are complete where the variant needs them.
namespace node_kinds {

struct Math {
  MathOp op = MathOp::Add;
  bool operator==(const Math&) const = default;
};
struct VectorMath {
  VectorMathOp op = VectorMathOp::Add;
  VectorDim dim = VectorDim::Two;
  bool operator==(const VectorMath&) const = default;
};
struct Noise {
  NoiseBasis basis = NoiseBasis::Perlin;
  NoiseDim dim = NoiseDim::Two;
  bool operator==(const Noise&) const = default;
};
struct Fbm {
  NoiseBasis basis = NoiseBasis::Perlin;
  NoiseDim dim = NoiseDim::Two;
  bool operator==(const Fbm&) const = default;
};
struct InputTime {
  bool operator==(const InputTime&) const = default;
};
struct InputUv {
  bool operator==(const InputUv&) const = default;
};
struct InputParameter {
  SocketType value_type = SocketType::Float;  // "valueType"; not tied to default_value's type
  ParamValue default_value;                   // "default"
  std::optional<double> min;
  std::optional<double> max;
  bool operator==(const InputParameter&) const = default;
};
struct InputTrack {
  std::string slot_name;  // "slotName"
  TextureFilter filter = TextureFilter::Linear;
  TextureWrap wrap = TextureWrap::Repeat;
  bool operator==(const InputTrack&) const = default;
};
struct InputAudio {
  std::string track_id;  // "trackId"; empty when the interface has no track chosen
  bool operator==(const InputAudio&) const = default;
};
struct ColorRamp {
  RampInterpolation interpolation = RampInterpolation::Linear;
  std::vector<ColorStop> stops;  // JSON order, not sorted
  bool operator==(const ColorRamp&) const = default;
};
struct CombineRgb {
  bool operator==(const CombineRgb&) const = default;
};
struct Mix {
  MixOp op = MixOp::Mix;
  bool operator==(const Mix&) const = default;
};
struct RgbCurve {
  std::vector<CurvePoint> points;  // JSON order, not sorted
  bool operator==(const RgbCurve&) const = default;
};
struct SeparateRgb {
  bool operator==(const SeparateRgb&) const = default;
};
struct CombineVector {
  VectorDim dim = VectorDim::Two;
  bool operator==(const CombineVector&) const = default;
};
struct SeparateVector {
  VectorDim dim = VectorDim::Two;
  bool operator==(const SeparateVector&) const = default;
};
struct Output {
  bool operator==(const Output&) const = default;
};

}  // namespace node_kinds

struct NodeKind {
  using Math = node_kinds::Math;
  using VectorMath = node_kinds::VectorMath;
  using Noise = node_kinds::Noise;
  using Fbm = node_kinds::Fbm;
  using InputTime = node_kinds::InputTime;
  using InputUv = node_kinds::InputUv;
  using InputParameter = node_kinds::InputParameter;
  using InputTrack = node_kinds::InputTrack;
  using InputAudio = node_kinds::InputAudio;
  using ColorRamp = node_kinds::ColorRamp;
  using CombineRgb = node_kinds::CombineRgb;
  using Mix = node_kinds::Mix;
  using RgbCurve = node_kinds::RgbCurve;
  using SeparateRgb = node_kinds::SeparateRgb;
  using CombineVector = node_kinds::CombineVector;
  using SeparateVector = node_kinds::SeparateVector;
  using Output = node_kinds::Output;

  using Variant = std::variant<Math, VectorMath, Noise, Fbm, InputTime, InputUv, InputParameter,
                               InputTrack, InputAudio, ColorRamp, CombineRgb, Mix, RgbCurve,
                               SeparateRgb, CombineVector, SeparateVector, Output>;
  static_assert(std::variant_size_v<Variant> == kNodeKindWords.size());

  Variant variant;

  // The kind's JSON word ("math", ..., "output").
  std::string_view word() const { return kNodeKindWords[variant.index()]; }
  template <class K>
  bool is() const { return std::holds_alternative<K>(variant); }
  template <class K>
  const K* get_if() const { return std::get_if<K>(&variant); }

  bool operator==(const NodeKind&) const = default;
};

// Reads a node kind from the entries of a node object other than "id" and "position" (buffered
// content, in key order). Failures, the earliest of:
//   - a bad "kind": an unknown word ("unknown variant `w`, expected one of `math`, ..."), an
//     integer past 16 ("invalid value: integer `17`, expected variant index 0 <= i < 17"), any
//     other non-string ("invalid type: ..., expected variant identifier"); whatever else is wrong;
//   - no "kind": "missing field `kind`";
//   - the first failing value of the kind's own keys, in key order (other keys are not looked at);
//   - the first missing required key in declaration order (only "min" and "max" are optional).
// The five kinds without fields ignore every other key. Pure; any thread.
bool deserialize_node_kind(const Buffered& content, NodeKind& out, Reader& reader);

// Reading-framework hook (model/read.h): a node kind flattened into its node.
inline bool read_buffered(const Buffered& content, NodeKind& out, Reader& reader) {
  return deserialize_node_kind(content, out, reader);
}

}  // namespace velto::model
