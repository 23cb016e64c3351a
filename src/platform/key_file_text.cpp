/*
 * Edits key-file text line by line: the text is split on newlines, the group header is found by an
 * exact trimmed match, and within the group the first uncommented line with that key is replaced;
 * otherwise the entry goes after the group's last non-blank line. The output ends every line with
 * a newline. desktop_exec_program quotes a path where needed, then applies the value escapes.
 */
#include "platform/key_file_text.h"

#include <vector>

namespace velto {

namespace {

// Spaces and tabs go from both ends and a carriage return from the end, so CRLF lines compare like
// LF lines.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A final newline yields no empty last line: "a\nb\n" gives {"a", "b"}, and empty text gives no
// lines.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    if (nl == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    lines.push_back(text.substr(0, nl));
    text.remove_prefix(nl + 1);
  }
  return lines;
}

bool is_group_header(std::string_view line) {
  line = trim(line);
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

bool line_has_key(std::string_view line, std::string_view key) {
  const auto eq = line.find('=');
  // A line starting with '#' never matches, even when it holds "=": "#Key=x" is skipped.
  if (eq == std::string_view::npos || trim(line).starts_with('#')) return false;
  return trim(line.substr(0, eq)) == key;
}

}  // namespace

std::string set_key_file_value(std::string_view text, std::string_view group, std::string_view key,
                               std::string_view value) {
  std::vector<std::string> lines;
  for (auto l : split_lines(text)) lines.emplace_back(l);
  const std::string entry = std::string(key) + "=" + std::string(value);
  const std::string header = "[" + std::string(group) + "]";

  std::size_t group_at = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (trim(lines[i]) == header) {
      group_at = i;
      break;
    }
  }
  // A new group is set off by a blank line unless the text is empty or already ends in a blank
  // line.
  if (group_at == lines.size()) {
    if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back(header);
    lines.push_back(entry);
  } else {
    std::size_t last_in_group = group_at;
    bool replaced = false;
    for (std::size_t i = group_at + 1; i < lines.size() && !is_group_header(lines[i]); ++i) {
      if (line_has_key(lines[i], key)) {
        lines[i] = entry;
        replaced = true;
        break;
      }
      // Blank lines at a group's end stay after the inserted entry: setting b in "[G]\na=1\n\n[H]"
      // gives "[G]\na=1\nb=…\n\n[H]".
      if (!trim(lines[i]).empty()) last_in_group = i;
    }
    if (!replaced) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last_in_group + 1), entry);
  }

  std::string out;
  for (const auto& l : lines) {
    out += l;
    out += '\n';
  }
  return out;
}

std::string desktop_exec_program(std::string_view path) {
  constexpr std::string_view kReserved = " \t\n\r\"'\\><~|&;$*?#()`";
  std::string quoted;
  if (path.find_first_of(kReserved) == std::string_view::npos) {
    quoted = path;
  } else {
    quoted = "\"";
    for (char c : path) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  }

  // The value escapes apply to the quoted form, so the backslash added before a quote is doubled
  // too: a"b becomes "a\\"b".
  std::string escaped;
  for (char c : quoted) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      // '%' is doubled because launchers read a single '%' as the start of a field code.
      case '%': escaped += "%%"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace velto
