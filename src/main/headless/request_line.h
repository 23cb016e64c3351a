#pragma once
// One line of velto-headless's input: {"id": <any>, "cmd": "<command>", "args": <JSON>}, or
// "bytes": true in place of "args" for a raw-body request.

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace velto::headless {

struct RequestLine {
  nlohmann::json id;                   // null when the line has none
  std::string id_text;                 // the id exactly as written ("null" when the line has none)
  std::string cmd;
  std::optional<nlohmann::json> args;  // empty for a raw-body request; JSON null when absent
};

enum class LineRead { line, too_long, end };

// Reads the next line of `in` into `line` (without its newline; a last line without one counts).
// A line longer than `max_bytes` is not kept: the rest of it is read and dropped in pieces, `line`
// is left empty and the result is too_long, so a huge line never takes more memory than the limit.
LineRead read_request_line(std::istream& in, std::string& line, std::size_t max_bytes);

// The error names what is wrong; `id` is filled whenever the line was a JSON object, so the
// answer can still carry it.
Result<RequestLine> parse_request_line(std::string_view line, nlohmann::json& id);
// The same, and `id_text` is the id's JSON text exactly as the line wrote it (a number such as
// 1e2 or -0, an object's key order and spacing kept), "null" when the line was no JSON object or
// had no id. Answers echo it unchanged.
Result<RequestLine> parse_request_line(std::string_view line, nlohmann::json& id, std::string& id_text);

// The JSON text of the last top-level member named `key` of `object_text`, which must be one
// valid JSON object; empty when there is none.
std::string raw_member_text(std::string_view object_text, std::string_view key);

}  // namespace velto::headless
