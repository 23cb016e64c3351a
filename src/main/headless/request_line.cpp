/*
 * Reads one bounded line of request input and turns it into a RequestLine. read_request_line takes
 * bytes straight from the stream buffer, so an overlong line is drained without being stored.
 * parse_request_line parses the line as JSON, then calls raw_member_text, which walks the same
 * text with the skip helpers to recover the id exactly as written. The skip helpers assume valid
 * JSON; here they run only after parse_json has accepted the line.
 */
#include "main/headless/request_line.h"

#include "main/headless/line_output.h"
#include "model/json_parse.h"

namespace velto::headless {

namespace {

std::size_t skip_blank(std::string_view s, std::size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  return i;
}

// `s[i]` opens a string; the index past its closing quote.
std::size_t skip_string(std::string_view s, std::size_t i) {
  for (++i; i < s.size(); ++i) {
    // A backslash also skips the character it escapes, so \" inside a string does not end it.
    if (s[i] == '\\') ++i;
    else if (s[i] == '"') return i + 1;
  }
  return s.size();
}

// `s[i]` starts a value of a text already known to be valid JSON; the index past its end.
std::size_t skip_value(std::string_view s, std::size_t i) {
  if (i >= s.size()) return i;
  if (s[i] == '"') return skip_string(s, i);
  if (s[i] == '{' || s[i] == '[') {
    // Strings are jumped over whole, so brackets inside them are not counted; depth falls back to
    // 0 at the bracket matching s[i], e.g. for {"a":[1]} it returns the index past the final
    // brace.
    std::size_t depth = 0;
    while (i < s.size()) {
      const char c = s[i];
      if (c == '"') {
        i = skip_string(s, i);
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if ((c == '}' || c == ']') && --depth == 0) return i + 1;
      ++i;
    }
    return i;
  }
  while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && s[i] != ' ' && s[i] != '\t' &&
         s[i] != '\r' && s[i] != '\n') {
    ++i;
  }
  return i;
}

}  // namespace

LineRead read_request_line(std::istream& in, std::string& line, std::size_t max_bytes) {
  line.clear();
  std::streambuf* buffer = in.rdbuf();
  bool any = false;
  bool too_long = false;
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      if (!any) return LineRead::end;
      break;
    }
    any = true;
    if (c == '\n') break;
    if (too_long) continue;
    // A line of exactly max_bytes is kept; the byte after that switches to dropping, and swapping
    // with an empty string frees the buffer rather than only clearing it.
    if (line.size() == max_bytes) {
      too_long = true;
      std::string().swap(line);
      continue;
    }
    line.push_back(static_cast<char>(c));
  }
  return too_long ? LineRead::too_long : LineRead::line;
}

std::string raw_member_text(std::string_view s, std::string_view key) {
  std::string found;
  std::size_t i = skip_blank(s, 0);
  if (i >= s.size() || s[i] != '{') return found;
  i = skip_blank(s, i + 1);
  while (i < s.size() && s[i] == '"') {
    const std::size_t key_start = i;
    i = skip_string(s, i);
    // A key may be written with escapes ("\u0069d"): compare its decoded text.
    auto name = model::parse_json(s.substr(key_start, i - key_start));
    i = skip_blank(s, i);
    if (i < s.size() && s[i] == ':') ++i;
    const std::size_t value_start = skip_blank(s, i);
    i = skip_value(s, value_start);
    // Each match overwrites found, so the last member named key wins; a key whose text does not
    // parse to a string never matches.
    if (name && name->is_string() && name->get_ref<const std::string&>() == key) {
      found.assign(s.substr(value_start, i - value_start));
    }
    i = skip_blank(s, i);
    if (i < s.size() && s[i] == ',') i = skip_blank(s, i + 1);
  }
  return found;
}

Result<RequestLine> parse_request_line(std::string_view line, nlohmann::json& id) {
  std::string id_text;
  return parse_request_line(line, id, id_text);
}

Result<RequestLine> parse_request_line(std::string_view line, nlohmann::json& id, std::string& id_text) {
  // Reset first so that a line which fails to parse leaves id null and id_text "null".
  id = nullptr;
  id_text = "null";
  auto parsed_line = model::parse_json(line);
  if (!parsed_line) return fail("invalid request: " + parsed_line.error());
  nlohmann::json& parsed = *parsed_line;
  if (!parsed.is_object()) return fail("invalid request: expected a JSON object");
  if (auto found = parsed.find("id"); found != parsed.end()) {
    id = *found;
    id_text = raw_member_text(line, "id");
    // Fallback to the re-serialised value when the raw scan finds no text for the id.
    if (id_text.empty()) id_text = dump_json(id);
  }
  auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string()) {
    return fail("invalid request: \"cmd\" must be a string");
  }
  RequestLine request{id, id_text, cmd->get<std::string>(), nlohmann::json(nullptr)};
  // Only a literal true selects a raw-body request; "bytes": false or any other value falls
  // through to args, and with no args member, args stays JSON null.
  if (auto bytes = parsed.find("bytes"); bytes != parsed.end() && *bytes == true) {
    request.args.reset();
  } else if (auto args = parsed.find("args"); args != parsed.end()) {
    request.args = std::move(*args);
  }
  return request;
}

}  // namespace velto::headless
