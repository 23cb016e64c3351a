#include "main/headless/request_line.h"

#include "model/json_parse.h"

namespace velto::headless {

Result<RequestLine> parse_request_line(std::string_view line, nlohmann::json& id) {
  id = nullptr;
  auto parsed_line = model::parse_json(line);
  if (!parsed_line) return fail("invalid request: " + parsed_line.error());
  nlohmann::json& parsed = *parsed_line;
  if (!parsed.is_object()) return fail("invalid request: expected a JSON object");
  if (auto found = parsed.find("id"); found != parsed.end()) id = *found;
  auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string()) {
    return fail("invalid request: \"cmd\" must be a string");
  }
  RequestLine request{id, cmd->get<std::string>(), nlohmann::json(nullptr)};
  if (auto bytes = parsed.find("bytes"); bytes != parsed.end() && *bytes == true) {
    request.args.reset();
  } else if (auto args = parsed.find("args"); args != parsed.end()) {
    request.args = std::move(*args);
  }
  return request;
}

}  // namespace velto::headless
