/*
 * Tests that generate_wgsl turns node graphs into one WGSL shader text plus slot tables. Each
 * graph is assembled with GraphBuilder and built, then the tests compare the fragment body, the
 * colour line, the helper functions and uniform fields, the bindings and the byte offsets against
 * literal strings. Small text helpers cut the fragment stage into its let lines and its colour
 * line, and list the noise functions that are defined. Failures come back as validation errors in
 * place of a shader, and the last tests check those messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph_builder.h"
#include "rework/node_graph_codegen/generate_wgsl.h"

namespace velto::node_graph_codegen {
namespace {

using model::SocketType;
using node_graph_test::GraphBuilder;

// Fragments of node JSON. A test passes one of them with a node id, and the builder turns the pair
// into a node of that kind.
constexpr const char* kOutput = R"("kind": "output")";
constexpr const char* kTime = R"("kind": "inputTime")";
constexpr const char* kUv = R"("kind": "inputUv")";
constexpr const char* kCombineRgb = R"("kind": "combineRgb")";

// Expects success and unwraps the shader. On failure it records the first error message and
// returns a default GraphShader, so the test reports mismatches and never dereferences an empty
// optional.
GraphShader generate_ok(const GraphBuilder& builder) {
  const GeneratedWgsl generated = generate_wgsl(builder.build());
  EXPECT_TRUE(generated.ok()) << (generated.errors.empty() ? "" : generated.errors.front().message);
  return generated.ok() ? *generated.shader : GraphShader{};
}

// The let lines of the fragment stage.
std::vector<std::string> body_lines(const std::string& wgsl) {
  std::vector<std::string> lines;
  // If "fn fs_main" is absent, both finds return npos and npos + 1 wraps to 0, which the loop
  // guard below catches, so the result is an empty list.
  std::size_t start = wgsl.find("fn fs_main");
  // Skips the signature line, so the first collected line is the first statement of the body.
  start = wgsl.find('\n', start) + 1;
  while (start != 0 && start < wgsl.size()) {
    const std::size_t end = wgsl.find('\n', start);
    // A last line with no closing newline is dropped, and collection stops there.
    if (end == std::string::npos) break;
    std::string line = wgsl.substr(start, end - start);
    // The colour line ends the body, so every let line before it is collected and the lines after
    // it are not.
    if (line.starts_with("    var color = ")) break;
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Returns the colour assignment without its newline. The tests only call it on text that holds the
// line, because a failed find would make substr throw.
std::string color_line(const std::string& wgsl) {
  const std::size_t start = wgsl.find("    var color = ");
  return wgsl.substr(start, wgsl.find('\n', start) - start);
}

// Names of the noise functions in the order the text defines them.
std::vector<std::string> defined_functions(const std::string& wgsl) {
  std::vector<std::string> names;
  // Matching only after a newline finds definitions at the start of a line and skips calls such as
  // "ng_perlin2(" inside expressions.
  for (std::size_t at = wgsl.find("\nfn ng_"); at != std::string::npos; at = wgsl.find("\nfn ng_", at + 1)) {
    // Adding 4 skips the newline and "fn ", so for "\nfn ng_hash21(" the name is "ng_hash21".
    const std::size_t start = at + 4;
    names.push_back(wgsl.substr(start, wgsl.find('(', start) - start));
  }
  return names;
}

using Lines = std::vector<std::string>;

TEST(GenerateWgsl, OutputAloneGivesTheFixedFrame) {
  const GraphShader shader = generate_ok(GraphBuilder().node("out", kOutput));
  EXPECT_EQ(shader.wgsl,
            "struct GraphUniforms {\n"
            "    transform: mat4x4<f32>,\n"
            "    // Only .x (opacity) is used \xE2\x80\x94 the rest is padding to keep this a 16-byte-aligned vec4, same\n"
            "    // convention as the plain per-clip pipeline's own Uniforms struct (see shader.wgsl).\n"
            "    opacity: vec4<f32>,\n"
            "    time: vec4<f32>,\n"
            "};\n"
            "\n"
            "@group(0) @binding(0) var<uniform> u: GraphUniforms;\n"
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
            "fn fs_main(@location(0) uv: vec2<f32>) -> @location(0) vec4<f32> {\n"
            "    var color = vec4<f32>(0.0, 0.0, 0.0, 0.0);\n"
            "    color.a = color.a * u.opacity.x;\n"
            "    return color;\n"
            "}\n");
  EXPECT_TRUE(shader.params.empty());
  EXPECT_TRUE(shader.textures.empty());
  EXPECT_TRUE(shader.audio.empty());
  // Offsets follow the struct fields: mat4x4 takes 64 bytes, then each of opacity and time is a
  // 16-byte vec4, so 64 + 16 + 16 gives a size of 96.
  EXPECT_EQ(shader.transform_offset, 0U);
  EXPECT_EQ(shader.opacity_offset, 64U);
  EXPECT_EQ(shader.time_offset, 80U);
  EXPECT_EQ(shader.uniform_size, 96U);
}

// uv feeds a 2D Perlin noise, whose value drives the red channel of a combineRgb that feeds the
// output. The noise scale is left unconnected.
GraphBuilder worked_example() {
  GraphBuilder g;
  g.node("p", kUv)
      .node("nz", R"("kind": "noise", "basis": "perlin", "dim": "two")")
      .node("rgb", kCombineRgb)
      .node("out", kOutput)
      .edge("p.uv", "nz.position")
      .edge("nz.value", "rgb.r")
      .edge("rgb.color", "out.color");
  return g;
}

TEST(GenerateWgsl, WorkedExample) {
  const GraphShader shader = generate_ok(worked_example());
  // The unconnected scale folds to 0.0 and is multiplied into the position text. uv is written
  // directly with no let line of its own, and the channels that get no edge are constants.
  EXPECT_EQ(body_lines(shader.wgsl), (Lines{"    let n_nz_value = ng_perlin2((uv) * (0.0));",
                                            "    let n_rgb_color = vec4<f32>(n_nz_value, 0.0, 0.0, 1.0);"}));
  EXPECT_EQ(color_line(shader.wgsl), "    var color = n_rgb_color;");
  // Only the functions that perlin2 needs are emitted, and they come in dependency order.
  EXPECT_EQ(defined_functions(shader.wgsl), (Lines{"ng_hash21", "ng_grad2", "ng_perlin2"}));
  // The library sits between the uniform binding and the vertex output structure.
  EXPECT_NE(shader.wgsl.find("var<uniform> u: GraphUniforms;\n\nfn ng_hash21"), std::string::npos);
  // Library functions are joined with an extra blank line, which makes three newlines between one
  // closing brace and the next definition.
  EXPECT_NE(shader.wgsl.find("}\n\n\nfn ng_grad2"), std::string::npos);
  EXPECT_NE(shader.wgsl.find("}\n\nstruct VertexOutput {"), std::string::npos);
  EXPECT_EQ(shader.uniform_size, 96U);
  // A second generation from a freshly built graph must give an equal shader, so the output cannot
  // depend on run-to-run state.
  EXPECT_EQ(generate_wgsl(worked_example().build()).shader, shader);  // byte for byte, every time
}

// Two math nodes, "a" into "b", on the red channel of the output: when both fold, the colour is
// the only let line.
TEST(GenerateWgsl, ConstantsFoldDownstreamWithoutLetLines) {
  // Names the two math ops, the input of "b" that receives "a", and the full constant colour that
  // must remain once both fold.
  struct Case {
    std::string name;
    std::string a;
    std::string b;
    std::string into;  // the input of "b" that "a" feeds
    std::string colour;
  };
  // In the first case 0 + 0 = 0 and cos(0) = 1, so red is 1.0. In the second, clamp gets value 0,
  // min 1 and max 0, and the folded result is 0.0.
  const std::vector<Case> cases = {
      {"a sum into a cosine", "add", "cos", "value", "vec4<f32>(1.0, 0.0, 0.0, 1.0)"},
      // cos(0) = 1 as the lower bound over the upper bound 0: the upper bound wins.
      {"a clamp with unordered constant bounds", "cos", "clamp", "min", "vec4<f32>(0.0, 0.0, 0.0, 1.0)"},
  };
  // Builds the JSON fragment of a math node from its op, for example "add" or "cos".
  const auto math = [](const std::string& op) { return R"("kind": "math", "op": ")" + op + "\""; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GraphShader shader = generate_ok(GraphBuilder()
                                               .node("a", math(c.a))
                                               .node("b", math(c.b))
                                               .node("rgb", kCombineRgb)
                                               .node("out", kOutput)
                                               .edge("a.result", "b." + c.into)
                                               .edge("b.result", "rgb.r")
                                               .edge("rgb.color", "out.color"));
    // Neither math node gets a let line of its own, so the colour holds a single literal vector.
    EXPECT_EQ(body_lines(shader.wgsl), (Lines{"    let n_rgb_color = " + c.colour + ";"}));
  }
}

// Each case gives a graph, the let lines expected before the colour line, and the expression the
// colour line assigns.
TEST(GenerateWgsl, ExpressionsAndDirectOutputs) {
  struct Case {
    std::string name;
    GraphBuilder graph;
    Lines body;
    std::string color;
  };
  std::vector<Case> cases;
  // The unconnected input b becomes 0.0 in the text. Time has no let line and is read as u.time.x.
  cases.push_back({"time plus an unconnected input",
                   GraphBuilder()
                       .node("t", kTime)
                       .node("m", R"("kind": "math", "op": "add")")
                       .node("rgb", kCombineRgb)
                       .node("out", kOutput)
                       .edge("t.seconds", "m.a")
                       .edge("m.result", "rgb.r")
                       .edge("rgb.color", "out.color"),
                   {"    let n_m_result = (u.time.x + 0.0);",
                    "    let n_rgb_color = vec4<f32>(n_m_result, 0.0, 0.0, 1.0);"},
                   "n_rgb_color"});
  // Both time nodes write the same direct text, so the sum repeats it and neither node is bound.
  cases.push_back({"two time nodes share the direct text",
                   GraphBuilder()
                       .node("t1", kTime)
                       .node("t2", kTime)
                       .node("m", R"("kind": "math", "op": "add")")
                       .node("rgb", kCombineRgb)
                       .node("out", kOutput)
                       .edge("t1.seconds", "m.a")
                       .edge("t2.seconds", "m.b")
                       .edge("m.result", "rgb.r")
                       .edge("rgb.color", "out.color"),
                   {"    let n_m_result = (u.time.x + u.time.x);",
                    "    let n_rgb_color = vec4<f32>(n_m_result, 0.0, 0.0, 1.0);"},
                   "n_rgb_color"});
  // With no inputs connected, rgb is 0 and alpha is 1.0.
  cases.push_back({"nothing connected to combineRgb",
                   GraphBuilder().node("rgb", kCombineRgb).node("out", kOutput).edge("rgb.color", "out.color"),
                   {"    let n_rgb_color = vec4<f32>(0.0, 0.0, 0.0, 1.0);"},
                   "n_rgb_color"});
  // The normalize of an unconnected zero vector folds to a constant vec3. Its .z stays in the text
  // as a component access, and the unconnected length folds to 0.0 on green.
  cases.push_back({"folded normalize of zeros, then split",
                   GraphBuilder()
                       .node("n", R"("kind": "vectorMath", "op": "normalize", "dim": "three")")
                       .node("s", R"("kind": "separateVector", "dim": "three")")
                       .node("len", R"("kind": "vectorMath", "op": "length", "dim": "two")")
                       .node("rgb", kCombineRgb)
                       .node("out", kOutput)
                       .edge("n.result", "s.vector")
                       .edge("s.z", "rgb.r")
                       .edge("len.result", "rgb.g")
                       .edge("rgb.color", "out.color"),
                   {"    let n_rgb_color = vec4<f32>(vec3<f32>(0.0, 0.0, 0.0).z, 0.0, 0.0, 1.0);"},
                   "n_rgb_color"});
  // Unconnected fbm inputs each become 0.0 arguments after the position.
  cases.push_back({"fbm with nothing but a position",
                   GraphBuilder()
                       .node("p", kUv)
                       .node("f", R"("kind": "fbm", "basis": "simplex", "dim": "two")")
                       .node("rgb", kCombineRgb)
                       .node("out", kOutput)
                       .edge("p.uv", "f.position")
                       .edge("f.value", "rgb.r")
                       .edge("rgb.color", "out.color"),
                   {"    let n_f_value = ng_fbm_simplex2(uv, 0.0, 0.0, 0.0, 0.0);",
                    "    let n_rgb_color = vec4<f32>(n_f_value, 0.0, 0.0, 1.0);"},
                   "n_rgb_color"});
  // With no uv connected, the sample coordinate falls back to the fragment's uv.
  cases.push_back({"track sampled at uv when unconnected",
                   GraphBuilder()
                       .node("tr", R"("kind": "inputTrack", "slotName": "self", "filter": "linear", "wrap": "repeat")")
                       .node("out", kOutput)
                       .edge("tr.color", "out.color"),
                   {"    let n_tr_sample = textureSample(t_tr, s_tr, uv);"},
                   "n_tr_sample"});
  // inputUv is direct text, so connecting it gives the same line as the unconnected case.
  cases.push_back({"track sampled at a connected uv",
                   GraphBuilder()
                       .node("p", kUv)
                       .node("tr", R"("kind": "inputTrack", "slotName": "self", "filter": "linear", "wrap": "repeat")")
                       .node("out", kOutput)
                       .edge("p.uv", "tr.uv")
                       .edge("tr.color", "out.color"),
                   {"    let n_tr_sample = textureSample(t_tr, s_tr, uv);"},
                   "n_tr_sample"});
  // Both sin nodes produce sin(u.time.x). One let is emitted, named after "second", which the
  // processing order reaches first, and both channels reuse it.
  cases.push_back({"the same expression is bound once, under the first node",
                   GraphBuilder()
                       .node("t", kTime)
                       .node("first", R"("kind": "math", "op": "sin")")
                       .node("second", R"("kind": "math", "op": "sin")")
                       .node("rgb", kCombineRgb)
                       .node("out", kOutput)
                       .edge("t.seconds", "first.value")
                       .edge("t.seconds", "second.value")
                       .edge("first.result", "rgb.r")
                       .edge("second.result", "rgb.g")
                       .edge("rgb.color", "out.color"),
                   {"    let n_second_result = sin(u.time.x);",
                    "    let n_rgb_color = vec4<f32>(n_second_result, n_second_result, 0.0, 1.0);"},
                   "n_rgb_color"});
  // With constant interpolation and one stop, the ramp is a literal colour. The channel split and
  // the alpha become swizzles of its let with no lets of their own.
  cases.push_back({"separated channels and an alpha are direct",
                   GraphBuilder()
                       .node("ramp", R"("kind": "colorRamp", "interpolation": "constant",
                                        "stops": [{"position": 0.5, "color": [1, 0.5, 0.25, 0.75]}])")
                       .node("sep", R"("kind": "separateRgb")")
                       .node("rgb", kCombineRgb)
                       .node("out", kOutput)
                       .edge("ramp.color", "sep.color")
                       .edge("sep.b", "rgb.r")
                       .edge("ramp.alpha", "rgb.a")
                       .edge("rgb.color", "out.color"),
                   {"    let n_ramp_color = vec4<f32>(1.0, 0.5, 0.25, 0.75);",
                    "    let n_rgb_color = vec4<f32>(n_ramp_color.b, 0.0, 0.0, n_ramp_color.a);"},
                   "n_rgb_color"});
  // Two stops at one position give a zero width, so the divisor is written as 0.000001. select
  // returns the mix up to x <= 0.5 and the last stop's colour beyond it.
  cases.push_back({"colour ramp with two stops at one position",
                   GraphBuilder()
                       .node("p", kUv)
                       .node("sep", R"("kind": "separateVector", "dim": "two")")
                       .node("ramp", R"("kind": "colorRamp", "interpolation": "linear",
                                        "stops": [{"position": 0.5, "color": [1, 0, 0, 1]},
                                                  {"position": 0.5, "color": [0, 0, 1, 1]}])")
                       .node("out", kOutput)
                       .edge("p.uv", "sep.vector")
                       .edge("sep.x", "ramp.fac")
                       .edge("ramp.color", "out.color"),
                   {"    let n_ramp_color = select(vec4<f32>(0.0, 0.0, 1.0, 1.0), "
                    "mix(vec4<f32>(1.0, 0.0, 0.0, 1.0), vec4<f32>(0.0, 0.0, 1.0, 1.0), "
                    "clamp((uv.x - 0.5) / 0.000001, 0.0, 1.0)), uv.x <= 0.5);"},
                   "n_ramp_color"});
  // With no points, both ends of the mix are the input colour and the factor is clamp(0.0, ...),
  // so rgb passes through and alpha is kept as it is.
  cases.push_back({"rgb curve without points keeps the colour",
                   GraphBuilder()
                       .node("tr", R"("kind": "inputTrack", "slotName": "self", "filter": "nearest", "wrap": "clamp")")
                       .node("curve", R"("kind": "rgbCurve", "points": [])")
                       .node("out", kOutput)
                       .edge("tr.color", "curve.color")
                       .edge("curve.color", "out.color"),
                   {"    let n_tr_sample = textureSample(t_tr, s_tr, uv);",
                    "    let n_curve_color = vec4<f32>(mix(n_tr_sample.rgb, n_tr_sample.rgb, "
                    "clamp(0.0, 0.0, 1.0)), n_tr_sample.a);"},
                   "n_curve_color"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GraphShader shader = generate_ok(c.graph);
    EXPECT_EQ(body_lines(shader.wgsl), c.body);
    EXPECT_EQ(color_line(shader.wgsl), "    var color = " + c.color + ";");
  }
}

// The parameter, fbm and track nodes reach no output, so the whole shader must equal the worked
// example's, slots and offsets included.
TEST(GenerateWgsl, DeadNodesChangeNothing) {
  GraphBuilder with_dead = worked_example();
  with_dead.node("dead", R"("kind": "inputParameter", "valueType": "float", "default": {"type": "float", "value": 1})")
      .node("dead_noise", R"("kind": "fbm", "basis": "simplex", "dim": "three")")
      .node("dead_track", R"("kind": "inputTrack", "slotName": "x", "filter": "linear", "wrap": "repeat")")
      .edge("dead.value", "dead_noise.scale");
  EXPECT_EQ(generate_ok(with_dead), generate_ok(worked_example()));
}

TEST(GenerateWgsl, UniformFieldsFollowFieldOrderAndBindingsProcessingOrder) {
  // Processing order (a stack over node-list order): tr2, audio, tr1, param.
  const GraphShader shader =
      generate_ok(GraphBuilder()
                      .node("param", R"("kind": "inputParameter", "valueType": "float",
                                        "default": {"type": "float", "value": 0.5}, "min": 0, "max": 1)")
                      .node("tr1", R"("kind": "inputTrack", "slotName": "a", "filter": "nearest", "wrap": "mirror")")
                      .node("audio", R"("kind": "inputAudio", "trackId": "track-7")")
                      .node("tr2", R"("kind": "inputTrack", "slotName": "b", "filter": "linear", "wrap": "clamp")")
                      .node("v", R"("kind": "combineVector", "dim": "four")")
                      .node("m", R"("kind": "mix", "op": "add")")
                      .node("out", kOutput)
                      .edge("param.value", "v.x")
                      .edge("audio.level", "v.y")
                      .edge("tr1.alpha", "v.z")
                      .edge("tr2.alpha", "v.w")
                      .edge("v.vector", "m.a")
                      .edge("m.result", "out.color"));
  // The parameter's field starts at 96, right after time, and audio takes the next vec4 at 112,
  // which brings the size to 128.
  EXPECT_EQ(shader.params, (std::vector<ParamSlot>{{"param", 96, SocketType::Float}}));
  // The two numbers after the offset are the bindings of the spectrum and waveform textures
  // declared below, 4 and 6.
  EXPECT_EQ(shader.audio, (std::vector<AudioSlot>{{"audio", "track-7", 112, 4, 6}}));
  // Each texture slot records its texture binding, and the sampler sits one below it. tr2 is
  // processed first and gets 1 and 2, audio gets 3 to 6, and tr1 gets 7 and 8.
  EXPECT_EQ(shader.textures,
            (std::vector<TextureSlot>{
                {"tr2", "b", 2, model::TextureFilter::Linear, model::TextureWrap::Clamp},
                {"tr1", "a", 8, model::TextureFilter::Nearest, model::TextureWrap::Mirror}}));
  EXPECT_EQ(shader.uniform_size, 128U);
  EXPECT_NE(shader.wgsl.find("    time: vec4<f32>,\n    param_param: vec4<f32>,\n    audio_audio: vec4<f32>,\n};\n"),
            std::string::npos);
  // Texture inputs are declared before audio inputs whatever their binding numbers, so binding 7
  // and 8 appear before binding 3.
  EXPECT_NE(shader.wgsl.find("var<uniform> u: GraphUniforms;\n"
                             "@group(0) @binding(1) var s_tr2: sampler;\n"
                             "@group(0) @binding(2) var t_tr2: texture_2d<f32>;\n"
                             "@group(0) @binding(7) var s_tr1: sampler;\n"
                             "@group(0) @binding(8) var t_tr1: texture_2d<f32>;\n"
                             "@group(0) @binding(3) var s_audio_spectrum: sampler;\n"
                             "@group(0) @binding(4) var t_audio_spectrum: texture_2d<f32>;\n"
                             "@group(0) @binding(5) var s_audio_waveform: sampler;\n"
                             "@group(0) @binding(6) var t_audio_waveform: texture_2d<f32>;\n"
                             "\nstruct VertexOutput"),
            std::string::npos);
}

// The raw id reaches the parameter slot unchanged. The WGSL field and the colour line use its
// sanitised form "p_1__".
TEST(GenerateWgsl, IdentifiersComeFromSanitisedIds) {
  const GraphShader shader = generate_ok(GraphBuilder()
                                             .node("p-1 \xC3\xA9", R"("kind": "inputParameter", "valueType": "color",
                                                   "default": {"type": "color", "value": [0, 0, 0, 1]})")
                                             .node("out", kOutput)
                                             .edge("p-1 \xC3\xA9.value", "out.color"));
  EXPECT_EQ(shader.params.at(0).node_id, "p-1 \xC3\xA9");
  // A colour parameter takes a whole vec4 field and is read with no swizzle.
  EXPECT_NE(shader.wgsl.find("    param_p_1__: vec4<f32>,\n"), std::string::npos);
  EXPECT_EQ(color_line(shader.wgsl), "    var color = u.param_p_1__;");
}

// "a-1", "a_1" and "a 1" all sanitise to "a_1". The audio node "x" and the track "x-spectrum" both
// produce names ending in x_spectrum.
TEST(GenerateWgsl, IdsThatSanitiseAlikeGetDistinctSuffixes) {
  constexpr const char* kParam =
      R"("kind": "inputParameter", "valueType": "float", "default": {"type": "float", "value": 0})";
  // Every node here uses these fragments, so the only differences are in the ids.
  constexpr const char* kTrack = R"("kind": "inputTrack", "slotName": "s", "filter": "linear", "wrap": "clamp")";
  constexpr const char* kAudio = R"("kind": "inputAudio", "trackId": "music")";
  const GraphShader shader = generate_ok(GraphBuilder()
                                             .node("a-1", kParam)
                                             .node("a_1", kParam)
                                             .node("a 1", R"("kind": "math", "op": "sin")")
                                             .node("x", kAudio)
                                             .node("x-spectrum", kTrack)
                                             .node("rgb", kCombineRgb)
                                             .node("out", kOutput)
                                             .edge("a-1.value", "a 1.value")
                                             .edge("a 1.result", "rgb.r")
                                             .edge("a_1.value", "rgb.g")
                                             .edge("x.spectrum", "rgb.b")
                                             .edge("x-spectrum.alpha", "rgb.a")
                                             .edge("rgb.color", "out.color"));
  // The first node of the processing order to need a name keeps its sanitised id; the audio input
  // "x" would declare t_x_spectrum, which the texture input "x-spectrum" already declares.
  EXPECT_NE(shader.wgsl.find("    param_a_1: vec4<f32>,\n    param_a_1_2: vec4<f32>,\n    audio_x_2: vec4<f32>,\n};\n"),
            std::string::npos)
      << shader.wgsl;
  // The track keeps x_spectrum, and the audio node becomes x_2 in both its spectrum and waveform
  // names.
  EXPECT_NE(shader.wgsl.find("@group(0) @binding(1) var s_x_spectrum: sampler;\n"
                             "@group(0) @binding(2) var t_x_spectrum: texture_2d<f32>;\n"
                             "@group(0) @binding(3) var s_x_2_spectrum: sampler;\n"
                             "@group(0) @binding(4) var t_x_2_spectrum: texture_2d<f32>;\n"
                             "@group(0) @binding(5) var s_x_2_waveform: sampler;\n"
                             "@group(0) @binding(6) var t_x_2_waveform: texture_2d<f32>;\n"),
            std::string::npos);
  // Both audio textures are sampled at vec2(0.0, 0.5) and bound even though only the spectrum is
  // used. The math node, third to claim a_1, is named a_1_3.
  EXPECT_EQ(body_lines(shader.wgsl),
            (Lines{"    let n_x_spectrum_sample = textureSample(t_x_spectrum, s_x_spectrum, uv);",
                   "    let n_x_2_spectrum = textureSample(t_x_2_spectrum, s_x_2_spectrum, vec2<f32>(0.0, 0.5)).r;",
                   "    let n_x_2_waveform = textureSample(t_x_2_waveform, s_x_2_waveform, vec2<f32>(0.0, 0.5)).r;",
                   "    let n_a_1_3_result = sin(u.param_a_1_2.x);",
                   "    let n_rgb_color = vec4<f32>(n_a_1_3_result, u.param_a_1.x, n_x_2_spectrum, "
                   "n_x_spectrum_sample.a);"}));
  // Slots keep the ids as they are.
  ASSERT_EQ(shader.params.size(), 2U);
  // Slots follow the processing order, so "a_1" comes before "a-1".
  EXPECT_EQ(shader.params[0].node_id, "a_1");
  EXPECT_EQ(shader.params[1].node_id, "a-1");
  EXPECT_EQ(shader.textures.at(0).node_id, "x-spectrum");
  EXPECT_EQ(shader.audio.at(0).node_id, "x");
}

// Each case folds the op on 1 and 0. The result is not finite, so it is written as a bit pattern
// passed through ng_f32_bits, and the helper is emitted only when some line calls it.
TEST(GenerateWgsl, NonFiniteFoldsCallTheBitsHelperWhichFollowsTheLibraryFunctions) {
  struct Case {
    const char* op;
    const char* line;
  };
  // "one" is cos(0) = 1; the other input is unconnected (0).
  const Case cases[] = {
      {"divide", "    let n_rgb_color = vec4<f32>(ng_f32_bits(0x7f800000u), 0.0, 0.0, 1.0);"},
      {"modulo", "    let n_rgb_color = vec4<f32>(ng_f32_bits(0x7fc00000u), 0.0, 0.0, 1.0);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    const GraphShader shader =
        generate_ok(GraphBuilder()
                        .node("one", R"("kind": "math", "op": "cos")")
                        .node("m", std::string(R"("kind": "math", "op": ")") + c.op + "\"")
                        .node("rgb", kCombineRgb)
                        .node("out", kOutput)
                        .edge("one.result", "m.a")
                        .edge("m.result", "rgb.r")
                        .edge("rgb.color", "out.color"));
    EXPECT_EQ(body_lines(shader.wgsl), (Lines{c.line}));
    // With no noise functions, the helper sits alone between the uniform binding and VertexOutput.
    EXPECT_NE(shader.wgsl.find("@group(0) @binding(0) var<uniform> u: GraphUniforms;\n"
                               "\nfn ng_f32_bits(bits: u32) -> f32 {\n"
                               "    return bitcast<f32>(bits);\n"
                               "}\n"
                               "\nstruct VertexOutput {\n"),
              std::string::npos)
        << shader.wgsl;
  }

  // After the noise functions, joined like them; also when only the colour line needs it.
  const GraphShader shader = generate_ok(GraphBuilder()
                                             .node("p", kUv)
                                             .node("nz", R"("kind": "noise", "basis": "perlin", "dim": "two")")
                                             .node("d", R"("kind": "vectorMath", "op": "divide", "dim": "four")")
                                             .node("m", R"("kind": "mix", "op": "mix")")
                                             .node("out", kOutput)
                                             .edge("p.uv", "nz.position")
                                             .edge("nz.value", "m.fac")
                                             .edge("d.result", "m.b")
                                             .edge("m.result", "out.color"));
  // When noise functions exist, the helper follows them with the same extra blank line that joins
  // library functions.
  EXPECT_NE(shader.wgsl.find("}\n\n\nfn ng_f32_bits(bits: u32) -> f32 {\n    return bitcast<f32>(bits);\n}\n\nstruct"),
            std::string::npos)
      << shader.wgsl;
  EXPECT_LT(shader.wgsl.find("fn ng_perlin2"), shader.wgsl.find("fn ng_f32_bits"));
  const std::string nan = "ng_f32_bits(0x7fc00000u)";
  // The vector divide of unconnected zeros folds to 0 / 0 in each of the four components. It
  // reaches the colour only through the mix, but it still pulls in the helper.
  EXPECT_EQ(body_lines(shader.wgsl),
            (Lines{"    let n_nz_value = ng_perlin2((uv) * (0.0));",
                   "    let n_m_result = mix(vec4<f32>(0.0, 0.0, 0.0, 0.0), vec4<f32>(" + nan + ", " + nan + ", " +
                       nan + ", " + nan + "), clamp(n_nz_value, 0.0, 1.0));"}));

  // No helper where nothing calls it.
  const GraphShader plain = generate_ok(GraphBuilder().node("out", kOutput));
  // The bare output frame calls nothing, so the helper is absent.
  EXPECT_EQ(plain.wgsl.find("ng_f32_bits"), std::string::npos);
}

TEST(GenerateWgsl, MixDivideOfTwoConstantColoursWritesTheQuotient) {
  const std::string nan = "ng_f32_bits(0x7fc00000u)";
  const std::string nans = "vec4<f32>(" + nan + ", " + nan + ", " + nan + ", " + nan + ")";
  // Both sides of the divide are unconnected zero colours, so the quotient folds to four NaN
  // components and the mix template is filled in with it.
  const GraphShader unconnected = generate_ok(GraphBuilder()
                                                  .node("m", R"("kind": "mix", "op": "divide")")
                                                  .node("out", kOutput)
                                                  .edge("m.result", "out.color"));
  EXPECT_EQ(body_lines(unconnected.wgsl),
            (Lines{"    let n_m_result = mix(vec4<f32>(0.0, 0.0, 0.0, 0.0), " + nans + ", clamp(0.0, 0.0, 1.0));"}));
  // With an expression on either side the template stays as it is.
  const GraphShader connected = generate_ok(GraphBuilder()
                                                .node("p", kUv)
                                                .node("c", R"("kind": "combineVector", "dim": "four")")
                                                .node("m", R"("kind": "mix", "op": "divide")")
                                                .node("out", kOutput)
                                                .edge("c.vector", "m.b")
                                                .edge("m.result", "out.color"));
  EXPECT_EQ(body_lines(connected.wgsl),
            (Lines{"    let n_c_vector = vec4<f32>(0.0, 0.0, 0.0, 0.0);",
                   "    let n_m_result = mix(vec4<f32>(0.0, 0.0, 0.0, 0.0), (vec4<f32>(0.0, 0.0, 0.0, 0.0) / "
                   "n_c_vector), clamp(0.0, 0.0, 1.0));"}));
}

TEST(GenerateWgsl, ComponentsOfConstantsFoldOnlyWhereTheCompilerWouldRejectTheirText) {
  // Builds a graph in which x of an unconnected vec2 split feeds input a of the named math op, and
  // the result feeds red.
  const auto split_into = [](std::string_view op) {
    return GraphBuilder()
        .node("split", R"("kind": "separateVector", "dim": "two")")
        .node("m", std::string(R"("kind": "math", "op": ")") + std::string(op) + "\"")
        .node("rgb", kCombineRgb)
        .node("out", kOutput)
        .edge("split.x", "m.a")
        .edge("m.result", "rgb.r")
        .edge("rgb.color", "out.color");
  };
  // The compiler evaluates "vec2<f32>(0.0, 0.0).x" itself: a sum is fine as written...
  EXPECT_EQ(body_lines(generate_ok(split_into("add")).wgsl),
            (Lines{"    let n_m_result = (vec2<f32>(0.0, 0.0).x + 0.0);",
                   "    let n_rgb_color = vec4<f32>(n_m_result, 0.0, 0.0, 1.0);"}));
  // ...0 / 0 is not, so it is folded and its NaN written as a run-time value.
  EXPECT_EQ(body_lines(generate_ok(split_into("divide")).wgsl),
            (Lines{"    let n_rgb_color = vec4<f32>(ng_f32_bits(0x7fc00000u), 0.0, 0.0, 1.0);"}));

  // A curve over a constant colour: a factor that would overflow in the compiler's 32-bit
  // evaluation is written as its clamped value.
  const GraphShader steep = generate_ok(GraphBuilder()
                                            .node("c", R"("kind": "rgbCurve", "points": [[-1e33, 0], [-1e33, 1]])")
                                            .node("out", kOutput)
                                            .edge("c.color", "out.color"));
  const std::string zero = "vec4<f32>(0.0, 0.0, 0.0, 0.0)";
  const std::string red =
      "select(1.0, mix(0.0, 1.0, f32(1.0)), " + zero + ".r <= -999999994495727286427992885035008.0)";
  // Green and blue repeat the red expression on their own channel, and the replace swaps only the
  // two-character ".r" before "<=".
  std::string green = red;
  green.replace(green.find(".r <="), 2, ".g");
  std::string blue = red;
  blue.replace(blue.find(".r <="), 2, ".b");
  EXPECT_EQ(body_lines(steep.wgsl),
            (Lines{"    let n_c_color = vec4<f32>(mix(" + zero + ".rgb, vec3<f32>(" + red + ", " + green + ", " + blue +
                   "), clamp(0.0, 0.0, 1.0)), " + zero + ".a);"}));
  // A gentle one keeps "{colour}.r".
  const GraphShader gentle = generate_ok(GraphBuilder()
                                             .node("c", R"("kind": "rgbCurve", "points": [[0, 0], [1, 1]])")
                                             .node("out", kOutput)
                                             .edge("c.color", "out.color"));
  // The points [0,0] and [1,1] give (x - 0.0) / 1.0, which cannot overflow, so the channel access
  // stays in the text.
  EXPECT_NE(gentle.wgsl.find("clamp((" + zero + ".r - 0.0) / 1.0, 0.0, 1.0)"), std::string::npos) << gentle.wgsl;
}

// A graph without an Output node fails validation. The error has no node id, and no shader is
// produced.
TEST(GenerateWgsl, InvalidGraphsYieldTheirValidationErrors) {
  const GeneratedWgsl generated = generate_wgsl(GraphBuilder().node("t", kTime).build());
  EXPECT_FALSE(generated.ok());
  EXPECT_EQ(generated.errors, (std::vector<model::ValidationError>{{std::nullopt, "graph has no Output node"}}));
}

// The graph from repeated_id_graph reaches generation and comes back as one error with no node id,
// carrying the invariant message instead of a shader.
TEST(GenerateWgsl, BrokenInvariantsBecomeOneWholeGraphError) {
  const GeneratedWgsl generated = generate_wgsl(node_graph_test::repeated_id_graph());
  EXPECT_FALSE(generated.ok());
  EXPECT_EQ(generated.errors,
            (std::vector<model::ValidationError>{
                {std::nullopt, "validate() guarantees the graph is acyclic when errors is empty"}}));
}

// Two nodes share the id "x", yet the graph still generates. The edge "x.color" leads to the
// combineRgb output, and its unconnected channels fold into one constant let.
TEST(GenerateWgsl, RepeatedIdsThatKeepTheOrderCompleteStillGenerate) {
  const GeneratedWgsl generated = generate_wgsl(GraphBuilder()
                                                    .node("x", kUv)
                                                    .node("x", kCombineRgb)
                                                    .node("out", kOutput)
                                                    .edge("x.color", "out.color")
                                                    .build());
  ASSERT_TRUE(generated.ok());
  EXPECT_EQ(body_lines(generated.shader->wgsl), (Lines{"    let n_x_color = vec4<f32>(0.0, 0.0, 0.0, 1.0);"}));
}

}  // namespace
}  // namespace velto::node_graph_codegen
