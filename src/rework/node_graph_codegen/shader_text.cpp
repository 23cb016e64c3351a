/*
 * Assembles the complete WGSL program in a fixed order. The uniform struct comes first, with one
 * vec4 member per param slot and then per audio slot. The sampler and texture bindings follow,
 * then the library functions, the full-screen quad's vertex stage, and finally the fragment
 * function. The fragment function wraps the let lines and ends by scaling the colour's alpha by
 * the opacity uniform. Every per-node name comes from NodeIdents::find, so it matches what
 * emission used, or the plain sanitised id if none was handed out.
 */
#include "rework/node_graph_codegen/shader_text.h"

namespace velto::node_graph_codegen {
namespace {

constexpr std::string_view kUniformsHead =
    "struct GraphUniforms {\n"
    "    transform: mat4x4<f32>,\n"
    "    // Only .x (opacity) is used \xE2\x80\x94 the rest is padding to keep this a 16-byte-aligned vec4, same\n"
    "    // convention as the plain per-clip pipeline's own Uniforms struct (see shader.wgsl).\n"
    "    opacity: vec4<f32>,\n"
    "    time: vec4<f32>,\n";

constexpr std::string_view kUniformsTail =
    "};\n"
    "\n"
    "@group(0) @binding(0) var<uniform> u: GraphUniforms;\n";

// The six corners form two triangles that cover the quad. uv maps the -1..1 corners to 0..1, so
// (-1, 1) gives uv (0, 1). The text ends inside fs_main's opening brace, which the body and
// kFragmentTail close.
constexpr std::string_view kVertexStage =
    "\n"
    "struct VertexOutput {\n"
    "    @builtin(position) position: vec4<f32>,\n"
    "    @location(0) uv: vec2<f32>,\n"
    "};\n"
    "\n"
    "@vertex\n"
    "fn vs_main(@builtin(vertex_index) in_vertex_index: u32) -> VertexOutput {\n"
    "    var corners = array<vec2<f32>, 6>(\n"
    "        vec2<f32>(-1.0, 1.0), vec2<f32>(1.0, 1.0), vec2<f32>(-1.0, -1.0),\n"
    "        vec2<f32>(1.0, 1.0), vec2<f32>(-1.0, -1.0), vec2<f32>(1.0, -1.0),\n"
    "    );\n"
    "    let local = corners[in_vertex_index];\n"
    "    var out: VertexOutput;\n"
    "    out.position = u.transform * vec4<f32>(local.x, local.y, 0.0, 1.0);\n"
    "    out.uv = vec2<f32>(local.x * 0.5 + 0.5, local.y * 0.5 + 0.5);\n"
    "    return out;\n"
    "}\n"
    "\n"
    "@fragment\n"
    "fn fs_main(@location(0) uv: vec2<f32>) -> @location(0) vec4<f32> {\n";

constexpr std::string_view kFragmentTail =
    "    color.a = color.a * u.opacity.x;\n"
    "    return color;\n"
    "}\n";

void append_binding(std::string& out, std::uint32_t binding, std::string_view name,
                    std::string_view type) {
  out += "@group(0) @binding(";
  out += std::to_string(binding);
  out += ") var ";
  out += name;
  out += ": ";
  out += type;
  out += ";\n";
}

}  // namespace

std::string shader_text(const GraphShader& layout, const NodeIdents& idents, std::string_view functions,
                        std::string_view body, std::string_view color) {
  std::string text;
  // Only a capacity hint; the slot lines and the colour can grow the string beyond it.
  text.reserve(kUniformsHead.size() + kVertexStage.size() + functions.size() + body.size() + 1024);
  text += kUniformsHead;
  // The members follow transform, opacity and time: params in layout order, then audio.
  for (const ParamSlot& slot : layout.params) {
    text += "    param_" + idents.find(slot.node_id) + ": vec4<f32>,\n";
  }
  for (const AudioSlot& slot : layout.audio) {
    text += "    audio_" + idents.find(slot.node_id) + ": vec4<f32>,\n";
  }
  text += kUniformsTail;
  for (const TextureSlot& slot : layout.textures) {
    const std::string sid = idents.find(slot.node_id);
    // Each texture's sampler takes the binding number just below the texture's own.
    append_binding(text, slot.binding - 1, "s_" + sid, "sampler");
    append_binding(text, slot.binding, "t_" + sid, "texture_2d<f32>");
  }
  for (const AudioSlot& slot : layout.audio) {
    const std::string sid = idents.find(slot.node_id);
    // Each audio slot declares two sampler and texture pairs, each sampler one binding below its
    // texture.
    append_binding(text, slot.spectrum_binding - 1, "s_" + sid + "_spectrum", "sampler");
    append_binding(text, slot.spectrum_binding, "t_" + sid + "_spectrum", "texture_2d<f32>");
    append_binding(text, slot.waveform_binding - 1, "s_" + sid + "_waveform", "sampler");
    append_binding(text, slot.waveform_binding, "t_" + sid + "_waveform", "texture_2d<f32>");
  }
  text += functions;
  text += kVertexStage;
  text += body;
  // The body's lets come before this line, so the colour expression can refer to any of them.
  text += "    var color = ";
  text += color;
  text += ";\n";
  text += kFragmentTail;
  return text;
}

}  // namespace velto::node_graph_codegen
