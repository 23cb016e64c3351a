/*
 * Emits the WGSL for one graph node. emit_node resolves the node's inputs in socket order from
 * GeneratorState, then dispatches on the node kind to a NodeEmitter overload. That overload
 * appends let lines and records each output socket's value in the state, where later nodes resolve
 * it. Input kinds also register parameter, texture and audio slots, or noise library needs, and
 * texture and audio inputs take their bindings from state.next_binding. Every source node must
 * already have been emitted, or resolve_inputs fails, and the Output kind fails here if it is
 * passed in.
 */
#include "rework/node_graph_codegen/node_emission.h"

#include <string>
#include <type_traits>
#include <utility>

#include "rework/node_graph/node_sockets.h"
#include "rework/node_graph_codegen/constant_folding.h"
#include "rework/node_graph_codegen/list_operations.h"
#include "rework/node_graph_codegen/math_rules.h"
#include "rework/node_graph_codegen/noise_functions.h"
#include "rework/node_graph_codegen/ramp_and_curve.h"
#include "rework/node_graph_codegen/wgsl_literal.h"

namespace velto::node_graph_codegen {

using model::NodeKind;

namespace {

// The colour that mix() fades towards from a. Mix fades straight to b, and the other ops combine a
// and b first. For example, Screen with a = b = 0.5 gives 1 - 0.5 * 0.5 = 0.75 per component.
std::string mix_blend(model::MixOp op, const std::string& a, const std::string& b) {
  switch (op) {
    case model::MixOp::Mix: return b;
    case model::MixOp::Add: return "(" + a + " + " + b + ")";
    case model::MixOp::Multiply: return "(" + a + " * " + b + ")";
    case model::MixOp::Subtract: return "(" + a + " - " + b + ")";
    case model::MixOp::Screen:
      return "(vec4<f32>(1.0) - (vec4<f32>(1.0) - " + a + ") * (vec4<f32>(1.0) - " + b + "))";
    case model::MixOp::Divide: return "(" + a + " / " + b + ")";
    case model::MixOp::Darken: return "min(" + a + ", " + b + ")";
    case model::MixOp::Lighten: return "max(" + a + ", " + b + ")";
    case model::MixOp::Difference: return "abs(" + a + " - " + b + ")";
  }
  // An op outside the listed cases blends plainly to b.
  return b;
}

// Component `index` of a known vector value, as a one-component value.
std::optional<Constant> component(const std::optional<Constant>& vector, std::size_t index) {
  // Gives none when the value is unknown or shorter than the index; a three-component colour asked
  // for index 3 (alpha) gives none.
  if (!vector || index >= vector->size) return std::nullopt;
  return Constant{(*vector)[index]};
}

// The first component of a known value, or none.
std::optional<double> first_component(const SocketValue& value) {
  const auto known = known_value(value);
  // An empty constant also gives none, so ramp_expression gets no known fac.
  if (!known || known->size == 0) return std::nullopt;
  return (*known)[0];
}

std::string expression_text(const SocketValue& value) {
  // Only called on values made by emit_let or a direct rule, which are always expressions.
  return std::get<Expression>(value).text;
}

// Emits one node whose inputs are resolved.
class NodeEmitter {
 public:
  // The inputs are taken by value because the CombineRgb overload overwrites one of them.
  NodeEmitter(const model::GraphNode& node, std::vector<SocketValue> inputs, GeneratorState& state)
      : node_(node), id_(node.id), inputs_(std::move(inputs)), state_(state) {}

  Result<void> operator()(const NodeKind::Math& kind) {
    auto result = emit_math(id_, kind.op, inputs_, state_);
    if (!result) return std::move(result).take_error();
    return record("result", std::move(*result));
  }

  Result<void> operator()(const NodeKind::VectorMath& kind) {
    auto result = emit_vector_math(id_, kind, inputs_, state_);
    if (!result) return std::move(result).take_error();
    return record("result", std::move(*result));
  }

  Result<void> operator()(const NodeKind::Noise& kind) {
    auto texts = input_texts(inputs_);
    if (!texts) return std::move(texts).take_error();
    // Scales the first input by the second. Inputs p and 4.0 give name((p) * (4.0)).
    const std::string call = std::string(noise_function_name(kind.basis, kind.dim)) + "((" +
                             (*texts)[0] + ") * (" + (*texts)[1] + "))";
    // One need is pushed per node, even when an earlier node asked for the same basis and
    // dimension.
    state_.noise_needs.push_back({kind.basis, kind.dim, false});
    return record("value", state_.emit_let(call, id_, "value"));
  }

  Result<void> operator()(const NodeKind::Fbm& kind) {
    auto texts = input_texts(inputs_);
    if (!texts) return std::move(texts).take_error();
    // Every input is passed as one argument, in socket order.
    std::string call(fbm_function_name(kind.basis, kind.dim));
    call += '(';
    for (std::size_t i = 0; i < texts->size(); ++i) {
      if (i > 0) call += ", ";
      call += (*texts)[i];
    }
    call += ')';
    state_.noise_needs.push_back({kind.basis, kind.dim, true});
    return record("value", state_.emit_let(std::move(call), id_, "value"));
  }

  Result<void> operator()(const NodeKind::InputTime&) {
    // Both time outputs are plain reads of the uniform time field and get no let line.
    state_.record_output(id_, "seconds", Expression{"u.time.x"});
    return record("frame", Expression{"u.time.y"});
  }

  Result<void> operator()(const NodeKind::InputUv&) { return record("uv", Expression{"uv"}); }

  Result<void> operator()(const NodeKind::InputParameter& kind) {
    // u.param_{sid} is a vec4 field, and the swizzle narrows it to the parameter's type. For
    // example, Vec2 reads .xy.
    const std::string field = "u.param_" + state_.idents.of(id_);
    std::string value;
    switch (kind.value_type) {
      case model::SocketType::Float: value = field + ".x"; break;
      case model::SocketType::Vec2: value = field + ".xy"; break;
      case model::SocketType::Vec3: value = field + ".xyz"; break;
      case model::SocketType::Vec4:
      case model::SocketType::Color: value = field; break;
      case model::SocketType::Texture2d:
        return fail(
            "internal error: entered unreachable code: InputParameter never carries a texture "
            "value");
    }
    // The slot keeps offset 0 and the node's unsanitised id; its position in params follows
    // emission order.
    state_.params.push_back({node_.id, 0, kind.value_type});
    return record("value", Expression{std::move(value)});
  }

  Result<void> operator()(const NodeKind::InputTrack& kind) {
    // The uv is resolved again with the shader's own uv as the fallback, so an unconnected uv
    // samples at the fragment's uv rather than the default zeros.
    auto uv = state_.resolve_input(id_, "uv", Expression{"uv"});
    if (!uv) return std::move(uv).take_error();
    auto uv_text = input_text(*uv);
    if (!uv_text) return std::move(uv_text).take_error();
    const std::string sid = state_.idents.of(id_, NodeIdents::Role::TextureInput);
    const SocketValue sample = state_.emit_let(
        "textureSample(t_" + sid + ", s_" + sid + ", " + *uv_text + ")", id_, "sample");
    // The texture sits at next_binding and its sampler at next_binding - 1, so each track takes
    // two bindings. Starting from 2, the first track uses sampler 1 and texture 2.
    state_.textures.push_back({node_.id, kind.slot_name, state_.next_binding, kind.filter, kind.wrap});
    state_.next_binding += 2;
    // Color and alpha share one sample: alpha is the .a swizzle of the sample's let name.
    const std::string color = expression_text(sample);
    state_.record_output(id_, "color", sample);
    return record("alpha", Expression{color + ".a"});
  }

  Result<void> operator()(const NodeKind::InputAudio& kind) {
    auto texts = input_texts(inputs_);
    if (!texts) return std::move(texts).take_error();
    const std::string sid = state_.idents.of(id_, NodeIdents::Role::AudioInput);
    // Reads the red channel of a row texture at v = 0.5, with the input text as the x coordinate.
    const auto sample_row = [&](std::string_view what, const std::string& x) {
      const std::string suffix = sid + "_" + std::string(what);
      return "textureSample(t_" + suffix + ", s_" + suffix + ", vec2<f32>(" + x + ", 0.5)).r";
    };
    state_.record_output(id_, "spectrum",
                         state_.emit_let(sample_row("spectrum", (*texts)[0]), id_, "spectrum"));
    state_.record_output(id_, "waveform",
                         state_.emit_let(sample_row("waveform", (*texts)[1]), id_, "waveform"));
    const std::string field = "u.audio_" + sid;
    state_.record_output(id_, "level", Expression{field + ".x"});
    state_.record_output(id_, "transient", Expression{field + ".y"});
    // Four bindings are taken: the spectrum sampler and texture at binding - 1 and binding, and
    // the waveform pair at binding + 1 and binding + 2. All outputs are recorded directly, so
    // record is not used.
    const std::uint32_t binding = state_.next_binding;
    state_.audio.push_back({node_.id, kind.track_id, 0, binding, binding + 2});
    state_.next_binding += 4;
    return {};
  }

  Result<void> operator()(const NodeKind::ColorRamp& kind) {
    // The fac's text, and its first component when known, are both handed to ramp_expression.
    auto fac = input_text(inputs_[0]);
    if (!fac) return std::move(fac).take_error();
    const SocketValue color =
        state_.emit_let(ramp_expression(*fac, kind.interpolation, kind.stops, first_component(inputs_[0])), id_,
                        "color");
    // Alpha swizzles the colour's let name, so the ramp expression is evaluated once.
    state_.record_output(id_, "alpha", Expression{expression_text(color) + ".a"});
    return record("color", color);
  }

  Result<void> operator()(const NodeKind::CombineRgb&) {
    // The alpha is resolved again with 1.0 as the fallback, so an unconnected alpha gives an
    // opaque colour instead of the default 0, and it replaces the fourth input.
    auto alpha = state_.resolve_input(id_, "a", Constant{1.0});
    if (!alpha) return std::move(alpha).take_error();
    inputs_[3] = std::move(*alpha);
    auto texts = input_texts(inputs_);
    if (!texts) return std::move(texts).take_error();
    const auto& t = *texts;
    return record("color", state_.emit_let("vec4<f32>(" + t[0] + ", " + t[1] + ", " + t[2] + ", " +
                                               t[3] + ")",
                                           id_, "color"));
  }

  Result<void> operator()(const NodeKind::Mix& kind) {
    auto texts = input_texts(inputs_);
    if (!texts) return std::move(texts).take_error();
    const auto& t = *texts;  // fac, a, b
    auto blend = mix_blend(kind.op, t[1], t[2]);
    if (kind.op == model::MixOp::Divide && is_constant(inputs_[1]) && is_constant(inputs_[2])) {
      // The compiler would evaluate a quotient of two constant colours itself and reject the
      // NaN of 0 / 0; the quotient computed here reaches the text in a form it accepts.
      auto quotient =
          wgsl_literal(fold_divide(std::get<Constant>(inputs_[1]), std::get<Constant>(inputs_[2])));
      if (!quotient) return std::move(quotient).take_error();
      blend = std::move(*quotient);
    }
    // The fac is clamped to [0, 1], so a fac of 1.5 acts as 1 and gives the full blend.
    return record("result", state_.emit_let("mix(" + t[1] + ", " + blend + ", clamp(" + t[0] + ", 0.0, 1.0))",
                                            id_, "result"));
  }

  Result<void> operator()(const NodeKind::RgbCurve& kind) {
    auto texts = input_texts(inputs_);
    if (!texts) return std::move(texts).take_error();
    const auto& t = *texts;  // fac, color
    return record("color",
                  state_.emit_let(curve_expression(t[1], t[0], kind.points, known_value(inputs_[1])), id_, "color"));
  }

  Result<void> operator()(const NodeKind::SeparateRgb&) {
    auto color = input_text(inputs_[0]);
    if (!color) return std::move(color).take_error();
    const auto value = known_value(inputs_[0]);
    std::size_t index = 0;
    for (const char* channel : {"r", "g", "b", "a"}) {
      // Each channel is a swizzle of the one input text and carries its known component, so later
      // folds can still see constants through it.
      state_.record_output(id_, channel, Expression{*color + "." + channel, component(value, index++)});
    }
    return {};
  }

  Result<void> operator()(const NodeKind::CombineVector& kind) {
    auto texts = input_texts(inputs_);
    if (!texts) return std::move(texts).take_error();
    // N comes from the node's dimension, so Three with inputs x, y, z gives vec3<f32>(x, y, z).
    std::string call = "vec" + std::to_string(node_graph::vector_width(kind.dim)) + "<f32>(";
    for (std::size_t i = 0; i < texts->size(); ++i) {
      if (i > 0) call += ", ";
      call += (*texts)[i];
    }
    call += ')';
    return record("vector", state_.emit_let(std::move(call), id_, "vector"));
  }

  Result<void> operator()(const NodeKind::SeparateVector& kind) {
    auto vector = input_text(inputs_[0]);
    if (!vector) return std::move(vector).take_error();
    const auto value = known_value(inputs_[0]);
    std::size_t index = 0;
    // Output names follow the node's width; a Two node records only x and y.
    for (auto& [name, text] : separate_vector_outputs(*vector, node_graph::vector_width(kind.dim))) {
      state_.record_output(id_, name, Expression{std::move(text), component(value, index++)});
    }
    return {};
  }

  Result<void> operator()(const NodeKind::Output&) {
    return fail(
        "internal error: entered unreachable code: Output is excluded from `order` and resolved "
        "separately below");
  }

 private:
  Result<void> record(std::string_view socket, SocketValue value) {
    state_.record_output(id_, socket, std::move(value));
    return {};
  }

  const model::GraphNode& node_;
  // A view into node.id, so the node must outlive the emitter.
  std::string_view id_;
  std::vector<SocketValue> inputs_;
  GeneratorState& state_;
};

}  // namespace

Result<void> emit_node(const model::GraphNode& node, GeneratorState& state) {
  // The socket list comes from the node kind, so the inputs_ indices in each overload follow that
  // kind's socket order.
  const node_graph::NodeSockets sockets = node_graph::node_sockets(node.kind);
  auto inputs = state.resolve_inputs(node.id, sockets.inputs);
  if (!inputs) return std::move(inputs).take_error();
  // std::visit needs an overload for each alternative of the variant, so any new node kind needs a
  // NodeEmitter overload before this compiles.
  return std::visit(NodeEmitter(node, std::move(*inputs), state), node.kind.variant);
}

}  // namespace velto::node_graph_codegen
