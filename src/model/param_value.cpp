/*
 * Connects the parameter value types to the reading framework. ParamValue is read as an adjacently
 * tagged union, and the tag's position picks the payload shape. ColorStop and CurvePoint are read
 * as two-field records.
 */
#include "model/param_value.h"

#include <algorithm>

#include "model/read.h"

namespace velto::model {
namespace {

template <std::size_t N>
bool read_components(const Json& content, ParamValue& out, Reader& reader) {
  std::array<double, N> components{};
  if (!read_value(content, components, reader)) return false;
  std::copy(components.begin(), components.end(), out.value.begin());
  return true;
}

bool read_param_content(std::size_t index, const Json& content, ParamValue& out, Reader& reader) {
  // The index is the tag's position in kParamValueWords, so "vec3" gives 2, which is Vec3.
  // Resetting out clears any components left from an earlier value.
  out = ParamValue{static_cast<ParamValueType>(index), {}};
  switch (out.type) {
    case ParamValueType::Float:
      return read_value(content, out.value[0], reader);
    case ParamValueType::Vec2:
      return read_components<2>(content, out, reader);
    case ParamValueType::Vec3:
      return read_components<3>(content, out, reader);
    case ParamValueType::Vec4:
    // Color is read with the same four-number payload as Vec4.
    case ParamValueType::Color:
      return read_components<4>(content, out, reader);
  }
  // A type that matches none of the cases ends here with false.
  return false;
}

constinit const AdjacentlyTagged<ParamValue> kParamValueUnion{
    "type", "value", "adjacently tagged enum ParamValue", kParamValueWords, read_param_content};

constinit const auto kColorStopRecord = record<ColorStop>(
    "ColorStop",
    required("position", &ColorStop::position),
    required("color", &ColorStop::color));

constinit const auto kCurvePointRecord = record<CurvePoint>(
    "CurvePoint",
    required("x", &CurvePoint::x),
    required("y", &CurvePoint::y));

}  // namespace

bool read_value(const Json& value, ParamValue& out, Reader& reader) {
  return read_adjacently_tagged(value, out, reader, kParamValueUnion);
}

bool read_value(const Json& value, ColorStop& out, Reader& reader) {
  return read_record(value, out, reader, kColorStopRecord);
}

bool read_value(const Json& value, CurvePoint& out, Reader& reader) {
  return read_record(value, out, reader, kCurvePointRecord);
}

}  // namespace velto::model
