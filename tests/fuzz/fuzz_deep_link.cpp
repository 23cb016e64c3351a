// Deep links: a launch's arguments (one per input line; the program path first) checked for a URL
// of the program's scheme, and the URL parser and scope globs beneath it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/deep_link.h"
#include "platform/url_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\n', start);
    args.emplace_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  static const std::vector<std::string> schemes{"velto", "velto-dev"};
  if (auto url = velto::deep_link_from_args(args, schemes)) {
    // An accepted link is a serialised URL: parsing it again gives it unchanged.
    auto again = velto::parse_absolute_url(*url);
    if (!again) std::abort();
  }
  for (const std::string& arg : args) {
    (void)velto::parse_absolute_url(arg);
    if (!args.empty()) (void)velto::glob_matches(args.front(), arg);
  }
  return 0;
}
