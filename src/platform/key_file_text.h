#pragma once
// Edits of desktop-entry style key files ("[Group]" headers, "Key=Value" lines) that change only
// the keys asked for and keep every other line, comment and group as it was. Pure; any thread.

#include <string>
#include <string_view>

namespace velto {

// Returns `text` with `key` in `group` set to `value`: an existing line is replaced in place, a
// missing key is added at the end of its group, a missing group is appended. `value` is written
// as given (escape it first where the file's rules ask for it).
std::string set_key_file_value(std::string_view text, std::string_view group, std::string_view key,
                               std::string_view value);

// A program path as a desktop entry's Exec key holds it. The path is put in double quotes (with
// `"`, `` ` ``, `$` and `\` backslash-escaped) only when it holds a character the desktop-entry
// rules reserve (space, tab, newline, quotes, backslash, `<>~|&;$*?#()` and backtick): launchers
// that split Exec on blanks without unquoting (xdg-open) then still find a plain path. Then come the
// value-level escapes (backslash, newline, tab, carriage return) and `%` doubled, so any path
// survives the launcher's unquoting.
std::string desktop_exec_program(std::string_view path);

}  // namespace velto
