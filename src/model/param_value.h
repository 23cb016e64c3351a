#pragma once
// The small values inside node kinds: a parameter node's default value, a colour ramp's stops and
// an RGB curve's points. Numbers are held as read: nothing is clamped, sorted or counted.
//
// They only ever stand inside a node, so they are read from buffered content only (integers are
// accepted as floats everywhere; a too-long array gives "n elements in sequence").

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/read_context.h"

namespace velto::model {

// The shape of a parameter value; Vec4 and Color hold the same four numbers and differ only here.
enum class ParamValueType : std::uint8_t { Float, Vec2, Vec3, Vec4, Color };
inline constexpr std::array<std::string_view, 5> kParamValueWords{"float", "vec2", "vec3", "vec4",
                                                                  "color"};

// How many of ParamValue::value a type uses: 1, 2, 3, 4, 4.
constexpr std::size_t component_count(ParamValueType type) {
  constexpr std::array<std::size_t, 5> kCounts{1, 2, 3, 4, 4};
  return kCounts[static_cast<std::size_t>(type)];
}

// A parameter's value: one float, a vector of 2 to 4 floats, or a colour (red, green, blue, alpha
// as the interface fills them; the reader gives them no meaning).
struct ParamValue {
  ParamValueType type = ParamValueType::Float;
  std::array<double, 4> value{};  // the first component_count(type) numbers; the others stay 0.0

  bool operator==(const ParamValue&) const = default;
};

// One stop of a colour ramp.
struct ColorStop {
  double position = 0.0;
  std::array<double, 4> color{};

  bool operator==(const ColorStop&) const = default;
};

// One point of an RGB curve.
struct CurvePoint {
  double x = 0.0;
  double y = 0.0;

  bool operator==(const CurvePoint&) const = default;
};

// Reading-framework hooks (model/read.h), for values of buffered content. Pure; any thread.
//
// ParamValue, adjacently tagged ("adjacently tagged enum ParamValue"):
//   object {"type": <word>, "value": <payload>}: the tag first ("missing field `type`", then the
//     word rule of read_word), then "missing field `value`", then the payload; other keys skipped;
//   array [<tag>, <payload>]: the tag as a word or a position 0..4 ("variant index 0 <= i < 5"),
//     [] and [tag] give "invalid length 0/1, expected adjacently tagged enum ParamValue", more
//     than two elements "invalid length n, expected 2 elements in sequence";
//   payload: "f64" for float, "an array of length N" for the others.
bool read_value(const Json& value, ParamValue& out, Reader& reader);
// ColorStop {"position": f64, "color": [4 x f64]} or [position, color]; "struct ColorStop".
bool read_value(const Json& value, ColorStop& out, Reader& reader);
// CurvePoint {"x": f64, "y": f64} or [x, y]; "struct CurvePoint".
bool read_value(const Json& value, CurvePoint& out, Reader& reader);

}  // namespace velto::model
