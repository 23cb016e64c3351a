#pragma once
// The rules of math and vectorMath nodes: a constant folded at generation time when every input
// is a constant, else the operation's WGSL template over the input texts, let-bound under
// "result".

#include <optional>
#include <vector>

#include "base/result.h"
#include "model/node_kind.h"
#include "rework/node_graph_codegen/generator_state.h"

namespace velto::node_graph_codegen {

// `inputs` are the node's resolved inputs in socket order. A clamp with a NaN constant bound is
// not folded: its template goes to the shader, where the bound's literal is a run-time value.
// Fails only on a broken invariant (too few inputs, a vector shorter than
// the node's width, a cross product of other than three components).
Result<SocketValue> emit_math(std::string_view node_id, model::MathOp op,
                              const std::vector<SocketValue>& inputs, GeneratorState& state);
Result<SocketValue> emit_vector_math(std::string_view node_id, const model::NodeKind::VectorMath& kind,
                                     const std::vector<SocketValue>& inputs, GeneratorState& state);

// Folded values, or none when the operation has no value for these constants (see above).
Result<std::optional<double>> fold_math(model::MathOp op, const std::vector<double>& inputs);
Result<std::optional<Constant>> fold_vector_math(model::VectorMathOp op, std::size_t width,
                                                 const std::vector<Constant>& inputs);

}  // namespace velto::node_graph_codegen
