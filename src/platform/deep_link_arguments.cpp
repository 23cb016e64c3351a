/*
 * Recognizes deep-link arguments by their scheme prefix and removes them both from copies of the
 * arguments and, in place, from argv.
 */
#include "platform/deep_link_arguments.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace velto {

bool is_deep_link_argument(std::string_view arg, const std::vector<std::string>& schemes) {
  // The URL parser drops leading C0 controls and spaces, and tabs and newlines anywhere.
  std::string text;
  for (char c : arg) {
    const auto byte = static_cast<unsigned char>(c);
    // Leading bytes up to space are dropped, and tab, CR and LF anywhere. The rest is lower-cased,
    // so "  MyApp:x" becomes "myapp:x" and matches scheme "myapp"; schemes compare as given, so
    // only lower-case ones can match.
    if (c == '\t' || c == '\n' || c == '\r' || (text.empty() && byte <= 0x20)) continue;
    text += static_cast<char>(std::tolower(byte));
  }
  return std::any_of(schemes.begin(), schemes.end(), [&text](const std::string& scheme) {
    return text.size() > scheme.size() && text.compare(0, scheme.size(), scheme) == 0 && text[scheme.size()] == ':';
  });
}

std::vector<std::string> without_deep_links(const std::vector<std::string>& args,
                                            const std::vector<std::string>& schemes) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Index 0, the program path, always stays.
    if (i == 0 || !is_deep_link_argument(args[i], schemes)) kept.push_back(args[i]);
  }
  return kept;
}

void scrub_deep_link_arguments(int argc, char** argv, const std::vector<std::string>& schemes) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && is_deep_link_argument(argv[i], schemes)) std::memset(argv[i], 0, std::strlen(argv[i]));
  }
}

std::vector<std::string> take_launch_arguments(int argc, char** argv, const std::vector<std::string>& schemes) {
  std::vector<std::string> args;
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) args.emplace_back(argv[i]);
  // The copy must come first: the scrub zeroes each matching argument's bytes, which would leave
  // an empty string in the copy.
  scrub_deep_link_arguments(argc, argv, schemes);
  return args;
}

}  // namespace velto
