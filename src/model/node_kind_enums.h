#pragma once
// The closed word lists that a node of a node graph carries (operations, vector widths, noise
// settings, parameter types, texture sampling, ramp interpolation).
//
// Each value is one byte: the position of its word in its list, counting from 0. The lists stand
// alone ("add" is 0 in MathOp but 1 in MixOp) and their order is fixed, since shader generation
// works on the byte values. In JSON a value is its word, or a one-entry object whose key is the
// word and whose value is null or {} (read_word in model/read_words.h gives the failure texts).
// These values only ever stand inside a node, so they are read from buffered content only.

#include <array>
#include <cstdint>
#include <string_view>

#include "model/read_context.h"

namespace velto::model {

enum class MathOp : std::uint8_t {
  Add, Subtract, Multiply, Divide, Sin, Cos, Pow, Clamp, Mix, Min, Max, Absolute, Floor, Fract,
  Sqrt, Modulo,
};
inline constexpr std::array<std::string_view, 16> kMathOpWords{
    "add", "subtract", "multiply", "divide", "sin", "cos", "pow", "clamp",
    "mix", "min", "max", "absolute", "floor", "fract", "sqrt", "modulo"};

enum class VectorMathOp : std::uint8_t {
  Add, Subtract, Multiply, Divide, Dot, Cross, Mix, Min, Max, Clamp, Normalize, Length, Distance,
};
inline constexpr std::array<std::string_view, 13> kVectorMathOpWords{
    "add", "subtract", "multiply", "divide", "dot", "cross", "mix",
    "min", "max", "clamp", "normalize", "length", "distance"};

enum class VectorDim : std::uint8_t { Two, Three, Four };
inline constexpr std::array<std::string_view, 3> kVectorDimWords{"two", "three", "four"};

enum class NoiseBasis : std::uint8_t { Perlin, Simplex };
inline constexpr std::array<std::string_view, 2> kNoiseBasisWords{"perlin", "simplex"};

enum class NoiseDim : std::uint8_t { Two, Three };
inline constexpr std::array<std::string_view, 2> kNoiseDimWords{"two", "three"};

enum class SocketType : std::uint8_t { Float, Vec2, Vec3, Vec4, Color, Texture2d };
inline constexpr std::array<std::string_view, 6> kSocketTypeWords{
    "float", "vec2", "vec3", "vec4", "color", "texture2d"};

enum class TextureFilter : std::uint8_t { Linear, Nearest };
inline constexpr std::array<std::string_view, 2> kTextureFilterWords{"linear", "nearest"};

enum class TextureWrap : std::uint8_t { Repeat, Clamp, Mirror };
inline constexpr std::array<std::string_view, 3> kTextureWrapWords{"repeat", "clamp", "mirror"};

enum class MixOp : std::uint8_t {
  Mix, Add, Multiply, Subtract, Screen, Divide, Darken, Lighten, Difference,
};
inline constexpr std::array<std::string_view, 9> kMixOpWords{
    "mix", "add", "multiply", "subtract", "screen", "divide", "darken", "lighten", "difference"};

enum class RampInterpolation : std::uint8_t { Linear, Constant };
inline constexpr std::array<std::string_view, 2> kRampInterpolationWords{"linear", "constant"};

// Reading-framework hooks (model/read.h): one value of buffered content each. Failures: "invalid
// type: ..., expected string or map", "invalid value: map, expected map with a single key",
// "unknown variant `w`, expected <the list's words>", "invalid type: ..., expected unit".
// Pure; any thread.
bool read_value(const Json& value, MathOp& out, Reader& reader);
bool read_value(const Json& value, VectorMathOp& out, Reader& reader);
bool read_value(const Json& value, VectorDim& out, Reader& reader);
bool read_value(const Json& value, NoiseBasis& out, Reader& reader);
bool read_value(const Json& value, NoiseDim& out, Reader& reader);
bool read_value(const Json& value, SocketType& out, Reader& reader);
bool read_value(const Json& value, TextureFilter& out, Reader& reader);
bool read_value(const Json& value, TextureWrap& out, Reader& reader);
bool read_value(const Json& value, MixOp& out, Reader& reader);
bool read_value(const Json& value, RampInterpolation& out, Reader& reader);

}  // namespace velto::model
