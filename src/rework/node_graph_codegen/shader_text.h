#pragma once
// The generated program as a whole: uniform block, bindings, noise functions, the quad's vertex
// stage and the fragment stage around the emitted let lines.

#include <string>
#include <string_view>

#include "rework/node_graph_codegen/graph_shader.h"
#include "rework/node_graph_codegen/sanitize_ident.h"

namespace velto::node_graph_codegen {

// The WGSL text for a shader whose slots are laid out (offsets and bindings set), with the names
// of `idents`, the library text `functions` (noise functions and helpers), the fragment body
// `body` (let lines) and the output colour expression `color`. Pure.
std::string shader_text(const GraphShader& layout, const NodeIdents& idents, std::string_view functions,
                        std::string_view body, std::string_view color);

}  // namespace velto::node_graph_codegen
