// Exact WGSL texts of a set of graphs that together use every node kind, operation, vector width,
// mix operation, ramp mode, curve, noise basis and dimension, fbm and parameter type. A change to
// the generator shows up as a golden diff to review; the texts are also checked by a WGSL
// validator when one is installed (see CMakeLists.txt).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "golden.h"
#include "graph_builder.h"
#include "model/node_kind.h"
#include "rework/node_graph_codegen/generate_wgsl.h"

namespace velto::node_graph_codegen {
namespace {

using node_graph_test::GraphBuilder;

// Builds the fields text for GraphBuilder::node. For example, kind("noise", R"("dim": "two")")
// gives `"kind": "noise", "dim": "two"`; with no rest, only the kind pair is written.
std::string kind(std::string_view word, std::string_view rest = {}) {
  std::string text = "\"kind\": \"" + std::string(word) + "\"";
  if (!rest.empty()) text += ", " + std::string(rest);
  return text;
}

// Adds an "op" key and, when given, a "dim" key. For example, op_kind("vectorMath", "add", "two")
// gives `"kind": "vectorMath", "op": "add", "dim": "two"`.
std::string op_kind(std::string_view word, std::string_view op, std::string_view dim = {}) {
  std::string rest = "\"op\": \"" + std::string(op) + "\"";
  if (!dim.empty()) rest += ", \"dim\": \"" + std::string(dim) + "\"";
  return kind(word, rest);
}

std::string param(std::string_view type, std::string_view value) {
  // A texture2d parameter carries a float default. Every parameter made here gets min 0 and max 1.
  const std::string default_type = type == "texture2d" ? "float" : std::string(type);
  return kind("inputParameter", "\"valueType\": \"" + std::string(type) +
                                    "\", \"default\": {\"type\": \"" + default_type +
                                    "\", \"value\": " + std::string(value) + "}, \"min\": 0, \"max\": 1");
}

// Fields of an inputTrack node reading the named slot with the given filter and wrap words.
std::string track(std::string_view slot, std::string_view filter, std::string_view wrap) {
  return kind("inputTrack", "\"slotName\": \"" + std::string(slot) + "\", \"filter\": \"" +
                                std::string(filter) + "\", \"wrap\": \"" + std::string(wrap) + "\"");
}

// The input sockets of a math op after its first.
std::vector<std::string> math_extra_inputs(std::string_view op) {
  // Unary ops have no further inputs; pow adds exponent, clamp adds min and max, mix adds b and t,
  // and every other op adds b.
  if (op == "sin" || op == "cos" || op == "absolute" || op == "floor" || op == "fract" || op == "sqrt") return {};
  if (op == "pow") return {"exponent"};
  if (op == "clamp") return {"min", "max"};
  if (op == "mix") return {"b", "t"};
  return {"b"};
}
std::string math_first_input(std::string_view op) {
  // The first socket is "base" for pow, "value" for the unary ops and clamp, and "a" for the rest.
  if (op == "pow") return "base";
  if (math_extra_inputs(op).empty() || op == "clamp") return "value";
  return "a";
}

// Every math op in a chain, each fed by the previous result and by `sources` for its other inputs.
// Returns the last node's output.
std::string math_chain(GraphBuilder& g, std::string_view prefix, std::string first,
                       const std::vector<std::string>& sources) {
  std::string previous = std::move(first);
  // Walks kMathOpWords in order, so the chain holds one node per math op, with ids of the form
  // "<prefix>_<op>".
  for (std::string_view op : model::kMathOpWords) {
    const std::string id = std::string(prefix) + "_" + std::string(op);
    g.node(id, op_kind("math", op));
    g.edge(previous, id + "." + math_first_input(op));
    const auto extra = math_extra_inputs(op);
    // Extra inputs cycle through `sources` by index modulo its size, so for clamp with two
    // sources, min gets sources[0] and max gets sources[1]. `sources` must not be empty, or the
    // modulo divides by zero.
    for (std::size_t i = 0; i < extra.size(); ++i) g.edge(sources[i % sources.size()], id + "." + extra[i]);
    previous = id + ".result";
  }
  return previous;
}

// Runs the full math chain twice: once on time inputs, which stay live, and once on constants
// built from an unconnected cos, so that the generator's folding of each op shows in the golden
// text.
GraphBuilder math_ops() {
  GraphBuilder g;
  g.node("time", kind("inputTime"));
  const std::string live = math_chain(g, "live", "time.seconds", {"time.seconds", "time.frame"});
  // The same chain on constants folds away entirely.
  g.node("one", op_kind("math", "cos"));  // cos(0) = 1
  // Both inputs take the cos result, so "two" folds to 1 + 1 = 2.
  g.node("two", op_kind("math", "add"));
  g.edge("one.result", "two.a").edge("one.result", "two.b");
  const std::string folded = math_chain(g, "fold", "two.result", {"one.result", "two.result"});
  g.node("rgb", kind("combineRgb"));
  g.node("out", kind("output"));
  // Besides the two chain ends, the intermediate folded results fold_sin and fold_pow are also
  // used, so their folded values must appear in the output.
  g.edge(live, "rgb.r").edge(folded, "rgb.g").edge("fold_sin.result", "rgb.b").edge("fold_pow.result", "rgb.a");
  g.edge("rgb.color", "out.color");
  return g;
}

// Chains the two-wide binary vector ops from uv against the vector (seconds, frame), then runs
// mix, clamp, normalize and the three float reductions. It gathers those floats into a
// three-vector for cross, widens the result to four, and ends in a folding four-wide chain.
GraphBuilder vector_math() {
  GraphBuilder g;
  g.node("time", kind("inputTime")).node("uv", kind("inputUv"));
  g.node("tv", kind("combineVector", R"("dim": "two")"));
  g.edge("time.seconds", "tv.x").edge("time.frame", "tv.y");
  std::string previous = "uv.uv";
  // Each op takes the previous result as a and the time vector as b, so the chain nests the six
  // ops in this order.
  for (std::string_view op : {"add", "subtract", "multiply", "divide", "min", "max"}) {
    const std::string id = "v_" + std::string(op);
    g.node(id, op_kind("vectorMath", op, "two"));
    g.edge(previous, id + ".a").edge("tv.vector", id + ".b");
    previous = id + ".result";
  }
  g.node("v_mix", op_kind("vectorMath", "mix", "two"));
  g.edge(previous, "v_mix.a").edge("tv.vector", "v_mix.b").edge("time.seconds", "v_mix.t");
  g.node("v_clamp", op_kind("vectorMath", "clamp", "two"));
  g.edge("v_mix.result", "v_clamp.value").edge("uv.uv", "v_clamp.min").edge("tv.vector", "v_clamp.max");
  g.node("v_normalize", op_kind("vectorMath", "normalize", "two"));
  g.edge("v_clamp.result", "v_normalize.value");
  g.node("v_dot", op_kind("vectorMath", "dot", "two"));
  g.edge("v_normalize.result", "v_dot.a").edge("uv.uv", "v_dot.b");
  g.node("v_length", op_kind("vectorMath", "length", "two"));
  g.edge("v_normalize.result", "v_length.value");
  g.node("v_distance", op_kind("vectorMath", "distance", "two"));
  g.edge("v_normalize.result", "v_distance.a").edge("tv.vector", "v_distance.b");
  g.node("c3", kind("combineVector", R"("dim": "three")"));
  g.edge("v_dot.result", "c3.x").edge("v_length.result", "c3.y").edge("v_distance.result", "c3.z");
  // Only cross's a input is connected, so b keeps its default.
  g.node("v_cross", op_kind("vectorMath", "cross", "three"));
  g.edge("c3.vector", "v_cross.a");
  g.node("s3", kind("separateVector", R"("dim": "three")"));
  g.edge("v_cross.result", "s3.vector");
  g.node("c4", kind("combineVector", R"("dim": "four")"));
  // The w component of c4 stays unconnected.
  g.edge("s3.x", "c4.x").edge("s3.y", "c4.y").edge("s3.z", "c4.z");
  // Vectors of four, and a constant chain that folds: normalize(0) = 0, then 0 + 0.
  g.node("z4", op_kind("vectorMath", "normalize", "four"));
  g.node("v4_add", op_kind("vectorMath", "add", "four"));
  g.edge("c4.vector", "v4_add.a").edge("z4.result", "v4_add.b");
  // The length node has no input, so len4 is a constant that feeds mix's t.
  g.node("len4", op_kind("vectorMath", "length", "four"));
  g.node("v4_mix", op_kind("vectorMath", "mix", "four"));
  g.edge("v4_add.result", "v4_mix.a").edge("z4.result", "v4_mix.b").edge("len4.result", "v4_mix.t");
  g.node("out", kind("output"));
  g.edge("v4_mix.result", "out.color");
  return g;
}

// Samples perlin and simplex noise in two and three dimensions, all at a scale parameter of 4. The
// 2-D nodes take uv and the 3-D nodes take (u, v, seconds); the four values are summed through add
// nodes and written to r, g and b.
GraphBuilder noise_bases() {
  GraphBuilder g;
  g.node("uv", kind("inputUv")).node("time", kind("inputTime"));
  g.node("p3", kind("combineVector", R"("dim": "three")"));
  g.node("uvs", kind("separateVector", R"("dim": "two")"));
  g.edge("uv.uv", "uvs.vector").edge("uvs.x", "p3.x").edge("uvs.y", "p3.y").edge("time.seconds", "p3.z");
  g.node("scale", param("float", "4"));
  std::string sum;
  for (std::string_view basis : {"perlin", "simplex"}) {
    for (std::string_view dim : {"two", "three"}) {
      const std::string id = "n_" + std::string(basis) + "_" + std::string(dim);
      g.node(id, kind("noise", "\"basis\": \"" + std::string(basis) + "\", \"dim\": \"" + std::string(dim) + "\""));
      g.edge(dim == "two" ? "uv.uv" : "p3.vector", id + ".position").edge("scale.value", id + ".scale");
      // The first noise starts the sum, and each later one is added through a node "sum_<noise
      // id>".
      if (sum.empty()) {
        sum = id + ".value";
      } else {
        const std::string add = "sum_" + id;
        g.node(add, op_kind("math", "add"));
        g.edge(sum, add + ".a").edge(id + ".value", add + ".b");
        sum = add + ".result";
      }
    }
  }
  g.node("rgb", kind("combineRgb")).node("out", kind("output"));
  g.edge(sum, "rgb.r").edge(sum, "rgb.g").edge(sum, "rgb.b").edge("rgb.color", "out.color");
  return g;
}

GraphBuilder fbm_variants() {
  // Processed first: the fbm perlin two, then the simplex two noise, then the other fbms.
  GraphBuilder g;
  g.node("uv", kind("inputUv")).node("time", kind("inputTime"));
  g.node("p3", kind("combineVector", R"("dim": "three")"));
  g.edge("time.seconds", "p3.x").edge("time.frame", "p3.y");
  g.node("octaves", param("float", "5")).node("lacunarity", param("float", "2")).node("gain", param("float", "0.5"));
  const std::vector<std::pair<std::string, std::string>> fbms = {
      {"f_simplex3", R"("basis": "simplex", "dim": "three")"},
      {"f_perlin3", R"("basis": "perlin", "dim": "three")"},
      {"f_simplex2", R"("basis": "simplex", "dim": "two")"},
  };
  g.node("rgb", kind("combineRgb")).node("out", kind("output"));
  // The fbm at index i writes channels[i]: f_simplex3 goes to g, f_perlin3 to b and f_simplex2 to
  // a. Red comes from f_perlin2 below.
  const char* channels[] = {"rgb.g", "rgb.b", "rgb.a"};
  for (std::size_t i = 0; i < fbms.size(); ++i) {
    const auto& [id, fields] = fbms[i];
    g.node(id, kind("fbm", fields));
    // Fields containing "three" select the three-wide position; p3's z stays unconnected.
    g.edge(fields.find("three") != std::string::npos ? "p3.vector" : "uv.uv", id + ".position")
        .edge("time.seconds", id + ".scale")
        .edge("octaves.value", id + ".octaves")
        .edge("lacunarity.value", id + ".lacunarity")
        .edge("gain.value", id + ".gain")
        .edge(id + ".value", channels[i]);
  }
  // This simplex noise drives the perlin fbm's scale, while that fbm's octaves, lacunarity and
  // gain keep their defaults.
  g.node("n_simplex2", kind("noise", R"("basis": "simplex", "dim": "two")"));
  g.edge("uv.uv", "n_simplex2.position");
  g.node("f_perlin2", kind("fbm", R"("basis": "perlin", "dim": "two")"));
  g.edge("uv.uv", "f_perlin2.position").edge("n_simplex2.value", "f_perlin2.scale");
  g.edge("f_perlin2.value", "rgb.r").edge("rgb.color", "out.color");
  return g;
}

// Chains one mix node per op in kMixOpWords. Each node blends the previous result with the track
// colour at factor seconds, starting from a constant tint colour.
GraphBuilder mix_ops() {
  GraphBuilder g;
  g.node("src", track("self", "linear", "repeat")).node("time", kind("inputTime"));
  g.node("tint", param("color", "[1, 0.5, 0.25, 1]"));
  std::string previous = "tint.value";
  for (std::string_view op : model::kMixOpWords) {
    const std::string id = "mix_" + std::string(op);
    g.node(id, op_kind("mix", op));
    g.edge("time.seconds", id + ".fac").edge(previous, id + ".a").edge("src.color", id + ".b");
    previous = id + ".result";
  }
  g.node("out", kind("output"));
  g.edge(previous, "out.color");
  return g;
}

// Exercises ramps whose stops are given out of order, share a position, number one, or number
// zero. Their colours and alphas are then combined through three mix ops.
GraphBuilder color_ramps() {
  GraphBuilder g;
  g.node("uv", kind("inputUv")).node("sep", kind("separateVector", R"("dim": "two")"));
  g.edge("uv.uv", "sep.vector");
  g.node("linear", kind("colorRamp", R"("interpolation": "linear", "stops": [
      {"position": 0.8, "color": [1, 1, 1, 1]},
      {"position": 0.1, "color": [0, 0, 0, 1]},
      {"position": 0.45, "color": [0.2, 0.4, 0.6, 0.8]}])"));
  g.node("constant", kind("colorRamp", R"("interpolation": "constant", "stops": [
      {"position": 0.5, "color": [1, 0, 0, 1]},
      {"position": 0.5, "color": [0, 1, 0, 1]},
      {"position": 0.25, "color": [0, 0, 1, 0.5]}])"));
  g.node("single", kind("colorRamp", R"("interpolation": "linear", "stops": [{"position": 0.3, "color": [0.1, 0.2, 0.3, 0.4]}])"));
  g.node("empty", kind("colorRamp", R"("interpolation": "constant", "stops": [])"));
  // single's factor is linear's alpha, so one ramp's output drives another's.
  g.edge("sep.x", "linear.fac").edge("sep.y", "constant.fac").edge("linear.alpha", "single.fac");
  g.node("m1", op_kind("mix", "mix")).node("m2", op_kind("mix", "add")).node("m3", op_kind("mix", "darken"));
  g.edge("single.alpha", "m1.fac").edge("linear.color", "m1.a").edge("constant.color", "m1.b");
  g.edge("sep.y", "m2.fac").edge("m1.result", "m2.a").edge("empty.color", "m2.b");
  g.edge("linear.alpha", "m3.fac").edge("m2.result", "m3.a").edge("single.color", "m3.b");
  g.node("out", kind("output"));
  g.edge("m3.result", "out.color");
  return g;
}

// Covers curve points given out of order as objects, no points, and a single point in the
// two-element array form. The three curves are applied in series to a track colour.
GraphBuilder rgb_curves() {
  GraphBuilder g;
  g.node("src", track("self", "nearest", "mirror")).node("amount", param("float", "0.75"));
  g.node("curve", kind("rgbCurve", R"("points": [{"x": 0.8, "y": 0.9}, {"x": 0.2, "y": 0.1}, {"x": 0.5, "y": 0.6}])"));
  g.node("flat", kind("rgbCurve", R"("points": [])"));
  // A single point, written as [x, y] instead of an object.
  g.node("single", kind("rgbCurve", R"("points": [[0.5, 0.25]])"));
  g.edge("amount.value", "curve.fac").edge("src.color", "curve.color");
  g.edge("curve.color", "flat.color").edge("src.alpha", "flat.fac");
  g.edge("flat.color", "single.color");
  g.node("out", kind("output"));
  g.edge("single.color", "out.color");
  return g;
}

// Puts a parameter of every value type, two tracks that differ in slot, filter and wrap, and an
// audio node with all four outputs into one graph. This fixes the layout's offsets and bindings.
GraphBuilder parameters_and_slots() {
  GraphBuilder g;
  g.node("p_float", param("float", "0.25"))
      .node("p_vec2", param("vec2", "[1, 2]"))
      .node("p_vec3", param("vec3", "[1, 2, 3]"))
      .node("p_vec4", param("vec4", "[1, 2, 3, 4]"))
      .node("p_color", param("color", "[1, 0, 0, 1]"))
      .node("p_texture", param("texture2d", "0"));  // unconnected: never live
  g.node("track_a", track("self", "linear", "repeat"));
  g.node("audio", kind("inputAudio", R"("trackId": "music")"));
  g.node("track_b", track("overlay", "nearest", "clamp"));
  // The vec2 parameter sets the sampling coordinate of track_a.
  g.edge("p_vec2.value", "track_a.uv");
  g.node("l2", op_kind("vectorMath", "length", "two")).node("l3", op_kind("vectorMath", "length", "three"));
  g.edge("p_vec2.value", "l2.value").edge("p_vec3.value", "l3.value");
  // The audio node's frequency and time inputs come from a parameter and a computed length.
  g.edge("p_float.value", "audio.freq").edge("l2.result", "audio.time");
  g.node("sum", op_kind("math", "add")).node("sum2", op_kind("math", "add")).node("sum3", op_kind("math", "add"));
  g.edge("audio.spectrum", "sum.a").edge("audio.waveform", "sum.b");
  g.edge("audio.level", "sum2.a").edge("audio.transient", "sum2.b");
  g.edge("sum.result", "sum3.a").edge("sum2.result", "sum3.b");
  g.node("m1", op_kind("mix", "multiply")).node("m2", op_kind("mix", "screen")).node("m3", op_kind("mix", "lighten"));
  g.edge("sum3.result", "m1.fac").edge("p_vec4.value", "m1.a").edge("p_color.value", "m1.b");
  g.edge("l3.result", "m2.fac").edge("m1.result", "m2.a").edge("track_a.color", "m2.b");
  g.edge("track_b.alpha", "m3.fac").edge("m2.result", "m3.a").edge("track_b.color", "m3.b");
  g.node("out", kind("output"));
  g.edge("m3.result", "out.color");
  return g;
}

// Round-trips through combine and separate of every vector width with permuted components. It then
// splits an RGB colour and recombines it with red and blue swapped.
GraphBuilder vectors_and_channels() {
  GraphBuilder g;
  g.node("time", kind("inputTime")).node("uv", kind("inputUv"));
  g.node("s2", kind("separateVector", R"("dim": "two")"));
  g.edge("uv.uv", "s2.vector");
  g.node("c3", kind("combineVector", R"("dim": "three")"));
  g.edge("s2.x", "c3.x").edge("s2.y", "c3.y").edge("time.frame", "c3.z");
  g.node("s3", kind("separateVector", R"("dim": "three")"));
  g.edge("c3.vector", "s3.vector");
  g.node("c4", kind("combineVector", R"("dim": "four")"));
  g.edge("s3.z", "c4.x").edge("s3.y", "c4.y").edge("s3.x", "c4.z").edge("time.seconds", "c4.w");
  g.node("s4", kind("separateVector", R"("dim": "four")"));
  g.edge("c4.vector", "s4.vector");
  g.node("c2", kind("combineVector", R"("dim": "two")"));
  g.edge("s4.w", "c2.x").edge("s4.z", "c2.y");
  g.node("len", op_kind("vectorMath", "length", "two"));
  g.edge("c2.vector", "len.value");
  g.node("rgb", kind("combineRgb"));
  g.edge("s4.x", "rgb.r").edge("s4.y", "rgb.g").edge("len.result", "rgb.b").edge("time.seconds", "rgb.a");
  g.node("split", kind("separateRgb"));
  g.edge("rgb.color", "split.color");
  g.node("back", kind("combineRgb"));
  g.edge("split.b", "back.r").edge("split.g", "back.g").edge("split.r", "back.b");  // alpha unconnected: 1.0
  g.node("out", kind("output"));
  g.edge("back.color", "out.color");
  return g;
}

// Graphs that once passed validation and failed at shader creation: NaN and infinite folds (math,
// vector math, a mix division of constant colours), a ramp stop and curve points beyond the float
// range, an unordered constant clamp, node ids that sanitise alike, and components of constants
// (which the compiler evaluates itself) into a division and a steep curve segment.
GraphBuilder compiler_edges() {
  GraphBuilder g;
  // With b unconnected, inf folds to 1 / 0 and nan to 0 / 0, as the edge table labels them.
  g.node("one", op_kind("math", "cos"));
  g.node("inf", op_kind("math", "divide")).edge("one.result", "inf.a");
  g.node("nan", op_kind("math", "divide"));
  // min becomes 1 while max keeps its default, which gives the unordered constant bounds.
  g.node("clamp", op_kind("math", "clamp")).edge("one.result", "clamp.min");
  g.node("vnan", op_kind("vectorMath", "divide", "four"));
  g.node("a-1", param("float", "0.25")).node("a_1", param("float", "0.75"));
  g.node("x", kind("inputAudio", R"("trackId": "music")"));
  g.node("x-spectrum", track("self", "linear", "clamp"));
  // The stop positions lie near the float limit of about 3.4e38, and a colour component of 1e39
  // lies beyond it.
  g.node("ramp", kind("colorRamp", R"("interpolation": "linear", "stops": [[-3e38, [1e39, 0, 0, 1]], [3e38, [0, 0, 1, 1]]])"));
  g.edge("a-1.value", "ramp.fac");
  g.node("curve", kind("rgbCurve", R"("points": [[0, -1e39], [1e39, 1]])"));
  g.edge("x-spectrum.color", "curve.color").edge("a_1.value", "curve.fac");
  g.node("rgb", kind("combineRgb"));
  g.edge("inf.result", "rgb.r").edge("nan.result", "rgb.g").edge("clamp.result", "rgb.b").edge("x.level", "rgb.a");
  g.node("m1", op_kind("mix", "divide"));
  g.node("m2", op_kind("mix", "add")).edge("m1.result", "m2.a").edge("vnan.result", "m2.b");
  g.node("m3", op_kind("mix", "add")).edge("m2.result", "m3.a").edge("ramp.color", "m3.b");
  g.node("m4", op_kind("mix", "add")).edge("m3.result", "m4.a").edge("curve.color", "m4.b");
  g.node("m5", op_kind("mix", "multiply")).edge("m4.result", "m5.a").edge("rgb.color", "m5.b");
  // The split has no input, so split.x is a component of a constant.
  g.node("split", kind("separateVector", R"("dim": "two")"));
  g.node("sd", op_kind("math", "divide")).edge("split.x", "sd.a");
  g.node("rgb2", kind("combineRgb")).edge("sd.result", "rgb2.r");
  g.node("m6", op_kind("mix", "subtract")).edge("m5.result", "m6.a").edge("rgb2.color", "m6.b");
  // Both points share the same x, which makes a vertical segment.
  g.node("steep", kind("rgbCurve", R"("points": [[-1e33, 0], [-1e33, 1]])"));
  g.node("m7", op_kind("mix", "lighten")).edge("m6.result", "m7.a").edge("steep.color", "m7.b");
  g.node("out", kind("output")).edge("m7.result", "out.color");
  return g;
}

// name serves as the graph id and as the stem of the .wgsl and .layout golden files; build returns
// a fresh builder for each run.
struct GoldenGraph {
  const char* name;
  std::function<GraphBuilder()> build;
};

// Built once, on first call, as a function-local static.
const std::vector<GoldenGraph>& golden_graphs() {
  static const std::vector<GoldenGraph> graphs = {
      {"noise_worked_example",
       [] {
         GraphBuilder g;
         g.node("p", kind("inputUv"))
             .node("nz", kind("noise", R"("basis": "perlin", "dim": "two")"))
             .node("rgb", kind("combineRgb"))
             .node("out", kind("output"))
             .edge("p.uv", "nz.position")
             .edge("nz.value", "rgb.r")
             .edge("rgb.color", "out.color");
         return g;
       }},
      {"math_ops", math_ops},
      {"vector_math", vector_math},
      {"noise_bases", noise_bases},
      {"fbm_variants", fbm_variants},
      {"mix_ops", mix_ops},
      {"color_ramps", color_ramps},
      {"rgb_curves", rgb_curves},
      {"parameters_and_slots", parameters_and_slots},
      {"vectors_and_channels", vectors_and_channels},
      {"compiler_edges", compiler_edges},
  };
  return graphs;
}

// Indexes kSocketTypeWords by the enum's underlying value, so that table must follow the enum's
// order.
std::string_view type_word(model::SocketType type) { return model::kSocketTypeWords[static_cast<std::size_t>(type)]; }

// The shader's layout as text, one slot a line.
std::string describe_layout(const GraphShader& shader) {
  std::string text = "uniform_size " + std::to_string(shader.uniform_size) + "\n";
  for (const ParamSlot& p : shader.params) {
    text += "param " + p.node_id + " offset " + std::to_string(p.offset) + " " + std::string(type_word(p.value_type)) + "\n";
  }
  for (const TextureSlot& t : shader.textures) {
    text += "texture " + t.node_id + " slot " + t.slot_name + " binding " + std::to_string(t.binding) + " " +
            std::string(model::kTextureFilterWords[static_cast<std::size_t>(t.filter)]) + " " +
            std::string(model::kTextureWrapWords[static_cast<std::size_t>(t.wrap)]) + "\n";
  }
  for (const AudioSlot& a : shader.audio) {
    text += "audio " + a.node_id + " track " + a.track_id + " offset " + std::to_string(a.offset) +
            " spectrum " + std::to_string(a.spectrum_binding) + " waveform " + std::to_string(a.waveform_binding) + "\n";
  }
  return text;
}

TEST(GoldenGraphs, GenerateTheirExactTextsAndLayouts) {
  for (const GoldenGraph& golden : golden_graphs()) {
    SCOPED_TRACE(golden.name);
    const model::NodeGraph graph = golden.build().build(golden.name);
    const GeneratedWgsl generated = generate_wgsl(graph);
    // An ASSERT inside the loop ends the whole test, so later graphs go unchecked until this one
    // generates. The message reads errors.front(), so a failed generation is expected to carry at
    // least one error.
    ASSERT_TRUE(generated.ok()) << generated.errors.front().message;
    node_graph_test::expect_golden(std::string(golden.name) + ".wgsl", generated.shader->wgsl);
    node_graph_test::expect_golden(std::string(golden.name) + ".layout", describe_layout(*generated.shader));
    // A second generation from the same graph must equal the first.
    EXPECT_EQ(generate_wgsl(graph).shader, generated.shader) << "generation is not repeatable";
  }
}

}  // namespace
}  // namespace velto::node_graph_codegen
