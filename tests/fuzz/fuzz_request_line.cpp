// velto-headless's input: the bounded line reader, then each line's request parser.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "main/headless/request_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::istringstream in(input);
  std::string line;
  // A small limit, so that the fuzzer reaches the refusal of long lines too.
  for (velto::headless::LineRead read;
       (read = velto::headless::read_request_line(in, line, 4096)) != velto::headless::LineRead::end;) {
    if (read == velto::headless::LineRead::too_long) {
      if (!line.empty()) __builtin_trap();
      continue;
    }
    if (line.find('\n') != std::string::npos) __builtin_trap();
    nlohmann::json id;
    std::string id_text;
    auto request = velto::headless::parse_request_line(line, id, id_text);
    if (id_text.empty()) __builtin_trap();  // answers always carry an id, "null" at least
    if (request) (void)velto::headless::raw_member_text(line, "cmd");
  }
  return 0;
}
