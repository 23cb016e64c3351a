#pragma once
// Parses request text into the parsed value that the readers take.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace velto::model {

// Deepest nesting of arrays and objects that parse_json accepts. Far beyond any real push; it
// keeps every recursive walk over a parsed value (readers, writers, destructors) shallow.
inline constexpr std::size_t kMaxJsonDepth = 128;

// Parses one JSON text. The value keeps three number kinds (non-negative integer, negative integer,
// float: "-0" reads as the float -0.0), objects keep each key once with the later one winning and
// visit their keys in ascending byte order (nlohmann::json, the std::map kind).
// Errors: a syntax error gives the JSON library's message; nesting deeper than kMaxJsonDepth gives
// "JSON nesting deeper than 128 levels". Never throws. Pure; any thread.
velto::Result<nlohmann::json> parse_json(std::string_view text);

}  // namespace velto::model
