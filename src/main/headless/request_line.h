#pragma once
// One line of velto-headless's input: {"id": <any>, "cmd": "<command>", "args": <JSON>}, or
// "bytes": true in place of "args" for a raw-body request.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace velto::headless {

struct RequestLine {
  nlohmann::json id;                   // null when the line has none
  std::string cmd;
  std::optional<nlohmann::json> args;  // empty for a raw-body request; JSON null when absent
};

// The error names what is wrong; `id` is filled whenever the line was a JSON object, so the
// answer can still carry it.
Result<RequestLine> parse_request_line(std::string_view line, nlohmann::json& id);

}  // namespace velto::headless
