/*
 * Converts JSON scalars into the model's primitive targets. Each number reader switches on the
 * stored kind (unsigned, signed or float), so the range is checked before any narrowing. Integer
 * targets reject floats outright, while floating targets accept all three kinds. narrow_to_float
 * clamps doubles beyond float range, so the double-to-float cast is always in range.
 */
#include "model/read_primitives.h"

#include <cmath>
#include <limits>

namespace velto::model {

using Type = Json::value_t;

bool read_value(const Json& value, std::string& out, Reader& reader) {
  if (!value.is_string()) return reader.invalid_type(value, "a string");
  out = value.get_ref<const std::string&>();
  return true;
}

bool read_value(const Json& value, bool& out, Reader& reader) {
  if (!value.is_boolean()) return reader.invalid_type(value, "a boolean");
  out = value.get<bool>();
  return true;
}

bool read_value(const Json& value, std::uint32_t& out, Reader& reader) {
  switch (value.type()) {
    case Type::number_unsigned: {
      const auto n = value.get<std::uint64_t>();
      // 4294967296 is a number of the right kind, so it is an invalid value rather than an invalid
      // type.
      if (n > std::numeric_limits<std::uint32_t>::max()) return reader.invalid_value(value, "u32");
      out = static_cast<std::uint32_t>(n);
      return true;
    }
    case Type::number_integer: {
      // Values built in code may hold a non-negative integer in the signed kind.
      const auto n = value.get<std::int64_t>();
      // Negative signed values fail here, so -1 gives "invalid value: ..., expected u32".
      if (n < 0 || n > std::int64_t{std::numeric_limits<std::uint32_t>::max()}) {
        return reader.invalid_value(value, "u32");
      }
      out = static_cast<std::uint32_t>(n);
      return true;
    }
    default:
      return reader.invalid_type(value, "u32");
  }
}

bool read_value(const Json& value, std::int64_t& out, Reader& reader) {
  switch (value.type()) {
    case Type::number_unsigned: {
      const auto n = value.get<std::uint64_t>();
      // Unsigned values above 2^63-1 do not fit, so 2^63 is an invalid value.
      if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return reader.invalid_value(value, "i64");
      }
      out = static_cast<std::int64_t>(n);
      return true;
    }
    case Type::number_integer:
      out = value.get<std::int64_t>();
      return true;
    default:
      return reader.invalid_type(value, "i64");
  }
}

bool read_value(const Json& value, double& out, Reader& reader) {
  switch (value.type()) {
    case Type::number_float:
      out = value.get<double>();
      return true;
    case Type::number_unsigned:
      // Integers beyond 2^53 may round to the nearest representable double.
      out = static_cast<double>(value.get<std::uint64_t>());
      return true;
    case Type::number_integer:
      out = static_cast<double>(value.get<std::int64_t>());
      return true;
    default:
      return reader.invalid_type(value, "f64");
  }
}

float narrow_to_float(double value) {
  constexpr double kMax = static_cast<double>(std::numeric_limits<float>::max());
  // Halfway between the largest float and 2^128: from there on, rounding gives an infinity.
  constexpr double kOverflow = 0x1.ffffffp127;
  const double magnitude = std::fabs(value);
  // NaN and magnitudes up to the largest float are converted by a plain cast.
  if (std::isnan(value) || magnitude <= kMax) return static_cast<float>(value);
  // Between kMax and kOverflow the nearest float is the largest one, so that is returned. At or
  // above kOverflow the result is infinity, so 3.5e38 gives +infinity and -3.5e38 gives -infinity.
  const float limit = magnitude >= kOverflow ? std::numeric_limits<float>::infinity()
                                             : std::numeric_limits<float>::max();
  return value < 0 ? -limit : limit;
}

bool read_value(const Json& value, float& out, Reader& reader) {
  switch (value.type()) {
    case Type::number_float:
      out = narrow_to_float(value.get<double>());
      return true;
    case Type::number_unsigned:
      out = static_cast<float>(value.get<std::uint64_t>());  // within range: rounds to nearest
      return true;
    case Type::number_integer:
      out = static_cast<float>(value.get<std::int64_t>());
      return true;
    default:
      return reader.invalid_type(value, "f32");
  }
}

}  // namespace velto::model
