#pragma once
// The one capability of the page: which shell commands ("plugin:<module>|<command>") it may call.
// The program's own commands need no permission and are not checked here. Pure; any thread.

#include <span>
#include <string_view>

namespace velto {

// Every allowed shell command key, sorted.
std::span<const std::string_view> allowed_shell_commands();

// True when `command` (the full key, "plugin:" prefix included) is in the allow-list.
bool is_shell_command_allowed(std::string_view command);

}  // namespace velto
