/*
 * Parses absolute URLs with ada into a bare scheme and serialisation, and matches patterns where
 * only '*' is special.
 */
#include "platform/url_text.h"

#include <ada.h>

namespace velto {

std::optional<ParsedUrl> parse_absolute_url(std::string_view text) {
  auto url = ada::parse<ada::url_aggregator>(text);
  if (!url) return std::nullopt;
  std::string_view protocol = url->get_protocol();  // "velto:"
  // The protocol ends in its colon; removing it leaves the scheme alone.
  if (protocol.ends_with(':')) protocol.remove_suffix(1);
  return ParsedUrl{std::string(protocol), std::string(url->get_href())};
}

bool glob_matches(std::string_view pattern, std::string_view text) {
  // Iterative match with one backtrack point, enough for '*' alone.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // The last star absorbs one more text character and matching resumes after it: for "a*c" on
      // "abc", 'c' fails against 'b', so t becomes 2 and 'c' matches.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace velto
