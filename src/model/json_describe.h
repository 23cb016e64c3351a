#pragma once
// How reader messages show an offending value: "null", "boolean `true`", "integer `-1`",
// "floating point `1920.0`", "string \"abc\"", "sequence", "map".

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velto::model {

// Appends the description of `value` to `out`. Pure; any thread.
void append_description(std::string& out, const nlohmann::json& value);

// Appends `text` between double quotes: \" and \\ get a backslash, tab, carriage return, line feed
// and NUL become \t \r \n \0, other unprintable characters \u{hex} (lower case), everything else
// (non-ASCII letters included) stays as it is. A byte that is not valid UTF-8 is shown as
// \u{fffd}. Pure; any thread.
void append_quoted(std::string& out, std::string_view text);

}  // namespace velto::model
