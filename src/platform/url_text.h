#pragma once
// Just enough of URL parsing for deep links and the opener: an absolute URL's scheme, lower-cased,
// and its serialisation with the characters a URL may not carry literally percent-encoded. Pure.

#include <optional>
#include <string>
#include <string_view>

namespace velto {

struct ParsedUrl {
  std::string scheme;      // lower case, without ':'
  std::string serialized;  // the whole URL, scheme lower-cased, unsafe bytes percent-encoded
};

// nullopt when `text` is not an absolute URL: no scheme (a letter, then letters, digits, '+', '-'
// or '.'), or an authority whose host holds a character no host may hold, or a non-numeric port.
// Leading and trailing spaces and control characters are dropped, tabs and newlines removed.
std::optional<ParsedUrl> parse_absolute_url(std::string_view text);

// Glob match where '*' stands for any run of characters (the opener's scope patterns).
bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace velto
