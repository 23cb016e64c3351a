#include "main/headless/request_line.h"

namespace velto::headless {

Result<RequestLine> parse_request_line(std::string_view line, nlohmann::json& id) {
  id = nullptr;
  auto parsed = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return fail("invalid request: the line is not JSON");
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
