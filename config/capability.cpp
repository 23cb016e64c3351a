/*
 * Holds the allow-list of shell commands the page may call, and answers whether a given command is
 * on it by binary search. The list is a constexpr array of string_views kept in sorted order.
 * allowed_shell_commands exposes that array as a span, and is_shell_command_allowed searches that
 * same span. Lookup is exact: the whole key, prefix included, must match, and nothing is
 * normalised. The array is fixed at compile time, so calls share no mutable state and need no
 * order.
 */
#include "config/capability.h"

#include <algorithm>
#include <array>

namespace velto {

namespace {

using namespace std::string_view_literals;

// The default permission sets of the shell modules (app, event, menu, path, resources, tray,
// window with start_dragging) and of the deep-link, dialog, opener, process and updater plugins.
// Nothing of the image and webview modules. Besides them, the program's own secret-store plugin
// (the sign-in token at rest). Kept sorted for the binary search below.
constexpr std::array kAllowed = {
    "plugin:app|bundle_type"sv,
    "plugin:app|identifier"sv,
    "plugin:app|name"sv,
    "plugin:app|register_listener"sv,
    "plugin:app|remove_listener"sv,
    "plugin:app|shell_version"sv,
    "plugin:app|supports_multiple_windows"sv,
    "plugin:app|version"sv,
    "plugin:deep-link|get_current"sv,
    "plugin:dialog|message"sv,
    "plugin:dialog|open"sv,
    "plugin:dialog|save"sv,
    "plugin:event|emit"sv,
    "plugin:event|emit_to"sv,
    "plugin:event|listen"sv,
    "plugin:event|unlisten"sv,
    "plugin:menu|append"sv,
    "plugin:menu|create_default"sv,
    "plugin:menu|get"sv,
    "plugin:menu|insert"sv,
    "plugin:menu|is_checked"sv,
    "plugin:menu|is_enabled"sv,
    "plugin:menu|items"sv,
    "plugin:menu|new"sv,
    "plugin:menu|popup"sv,
    "plugin:menu|prepend"sv,
    "plugin:menu|remove"sv,
    "plugin:menu|remove_at"sv,
    "plugin:menu|set_accelerator"sv,
    "plugin:menu|set_as_app_menu"sv,
    "plugin:menu|set_as_help_menu_for_nsapp"sv,
    "plugin:menu|set_as_window_menu"sv,
    "plugin:menu|set_as_windows_menu_for_nsapp"sv,
    "plugin:menu|set_checked"sv,
    "plugin:menu|set_enabled"sv,
    "plugin:menu|set_icon"sv,
    "plugin:menu|set_text"sv,
    "plugin:menu|text"sv,
    "plugin:opener|open_url"sv,
    "plugin:opener|reveal_item_in_dir"sv,
    "plugin:path|basename"sv,
    "plugin:path|dirname"sv,
    "plugin:path|extname"sv,
    "plugin:path|is_absolute"sv,
    "plugin:path|join"sv,
    "plugin:path|normalize"sv,
    "plugin:path|resolve"sv,
    "plugin:path|resolve_directory"sv,
    "plugin:process|exit"sv,
    "plugin:process|restart"sv,
    "plugin:resources|close"sv,
    "plugin:secret-store|delete"sv,
    "plugin:secret-store|get"sv,
    "plugin:secret-store|set"sv,
    "plugin:tray|get_by_id"sv,
    "plugin:tray|new"sv,
    "plugin:tray|remove_by_id"sv,
    "plugin:tray|set_icon"sv,
    "plugin:tray|set_icon_as_template"sv,
    "plugin:tray|set_icon_with_as_template"sv,
    "plugin:tray|set_menu"sv,
    "plugin:tray|set_show_menu_on_left_click"sv,
    "plugin:tray|set_temp_dir_path"sv,
    "plugin:tray|set_title"sv,
    "plugin:tray|set_tooltip"sv,
    "plugin:tray|set_visible"sv,
    "plugin:updater|check"sv,
    "plugin:updater|download"sv,
    "plugin:updater|download_and_install"sv,
    "plugin:updater|install"sv,
    "plugin:window|activity_name"sv,
    "plugin:window|available_monitors"sv,
    "plugin:window|current_monitor"sv,
    "plugin:window|cursor_position"sv,
    "plugin:window|get_all_windows"sv,
    "plugin:window|inner_position"sv,
    "plugin:window|inner_size"sv,
    "plugin:window|internal_toggle_maximize"sv,
    "plugin:window|is_always_on_top"sv,
    "plugin:window|is_closable"sv,
    "plugin:window|is_decorated"sv,
    "plugin:window|is_enabled"sv,
    "plugin:window|is_focused"sv,
    "plugin:window|is_fullscreen"sv,
    "plugin:window|is_maximizable"sv,
    "plugin:window|is_maximized"sv,
    "plugin:window|is_minimizable"sv,
    "plugin:window|is_minimized"sv,
    "plugin:window|is_resizable"sv,
    "plugin:window|is_visible"sv,
    "plugin:window|monitor_from_point"sv,
    "plugin:window|outer_position"sv,
    "plugin:window|outer_size"sv,
    "plugin:window|primary_monitor"sv,
    "plugin:window|scale_factor"sv,
    "plugin:window|scene_identifier"sv,
    "plugin:window|start_dragging"sv,
    "plugin:window|theme"sv,
    "plugin:window|title"sv,
};

}  // namespace

// The span views the static array directly, so it stays valid for the whole program, and its
// length comes from the array itself.
std::span<const std::string_view> allowed_shell_commands() { return kAllowed; }

// std::binary_search is correct only while the entries stay in ascending byte order. An entry
// added out of place can make existing keys read as not allowed. For example, "plugin:menu|remove"
// must sit before "plugin:menu|remove_at", because it is a prefix of it. Case and spelling count:
// "plugin:Menu|get", a key without the "plugin:" prefix, or an empty string all return false.
bool is_shell_command_allowed(std::string_view command) {
  // Searching through allowed_shell_commands rather than kAllowed keeps the check on exactly the
  // list that callers are shown.
  auto all = allowed_shell_commands();
  return std::binary_search(all.begin(), all.end(), command);
}

}  // namespace velto
