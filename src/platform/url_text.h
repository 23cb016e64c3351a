#pragma once
// URL parsing for deep links and the opener, by the WHATWG URL Standard (the ada parser): an
// absolute URL's scheme and its serialisation. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace velto {

struct ParsedUrl {
  std::string scheme;      // lower case, without ':'
  std::string serialized;  // the URL as the standard serialises it: scheme and host lower-cased,
                           // dot segments resolved, a default or zero-padded port normalised,
                           // bytes a URL may not carry literally percent-encoded
};

// nullopt when `text` does not parse as an absolute URL (no base): no scheme, a host holding a
// forbidden character, a port that is not a number of at most 65535, ... Leading and trailing
// spaces and control characters are dropped, tabs and newlines removed, as the standard says.
std::optional<ParsedUrl> parse_absolute_url(std::string_view text);

// Glob match where '*' stands for any run of characters (the opener's scope patterns).
bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace velto
