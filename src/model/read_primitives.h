#pragma once
// Readers of the primitive targets. Expectation texts: "a string", "a boolean", "u32", "i64",
// "f64", "f32". Integers take only integer kinds (a float, even a whole one, is an invalid type);
// an integer out of the target's range is an invalid value. Floats take every number kind.

#include <cstdint>
#include <string>

#include "model/read_context.h"

namespace velto::model {

bool read_value(const Json& value, std::string& out, Reader& reader);
bool read_value(const Json& value, bool& out, Reader& reader);
bool read_value(const Json& value, std::uint32_t& out, Reader& reader);
bool read_value(const Json& value, std::int64_t& out, Reader& reader);
bool read_value(const Json& value, double& out, Reader& reader);
// The nearest 32-bit float; beyond the 32-bit range an infinity of the same sign.
bool read_value(const Json& value, float& out, Reader& reader);

// The nearest float to a double, with overflow to an infinity (no undefined conversion).
float narrow_to_float(double value);

}  // namespace velto::model
