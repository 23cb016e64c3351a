#include "platform/url_text.h"

#include <cctype>

namespace velto {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

void percent_encode_into(std::string& out, std::string_view part, std::string_view extra) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : part) {
    const auto b = static_cast<unsigned char>(ch);
    if (b <= 0x20 || b >= 0x7f || extra.find(ch) != std::string_view::npos) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xf];
    } else {
      out += ch;
    }
  }
}

bool host_is_valid(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    for (char c : host.substr(1, host.size() - 2)) {
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
    }
    return true;
  }
  for (char c : host) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || std::string_view("#/:<>?@[\\]^|").find(c) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

std::optional<ParsedUrl> parse_absolute_url(std::string_view text) {
  auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  std::string input;
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') input += c;
  }

  const auto colon = input.find(':');
  if (colon == std::string::npos || colon == 0 || !is_alpha(input[0])) return std::nullopt;
  ParsedUrl url;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = input[i];
    if (!(is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) return std::nullopt;
    url.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }

  std::string_view rest = std::string_view(input).substr(colon + 1);
  std::string_view fragment;
  bool has_fragment = false;
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
    has_fragment = true;
  }
  std::string_view query;
  bool has_query = false;
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
    has_query = true;
  }

  url.serialized = url.scheme + ":";
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    url.serialized += "//";
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      percent_encode_into(url.serialized, authority.substr(0, at), "\"<>`#?{}/[\\]^|");
      url.serialized += '@';
      authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    const auto port_colon = authority.rfind(':');
    if (port_colon != std::string_view::npos && authority.find(']', port_colon) == std::string_view::npos) {
      host = authority.substr(0, port_colon);
      port = authority.substr(port_colon + 1);
      for (char c : port) {
        if (!is_digit(c)) return std::nullopt;
      }
    }
    if (!host_is_valid(host)) return std::nullopt;
    percent_encode_into(url.serialized, host, "");
    if (!port.empty()) url.serialized += ":" + std::string(port);
  }
  percent_encode_into(url.serialized, rest, "\"<>`{}");
  if (has_query) {
    url.serialized += '?';
    percent_encode_into(url.serialized, query, "\"<>");
  }
  if (has_fragment) {
    url.serialized += '#';
    percent_encode_into(url.serialized, fragment, "\"<>`");
  }
  return url;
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
