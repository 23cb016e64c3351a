/*
 * Maps command names to CommandId and back through one table indexed by the enum's value, and
 * marks which commands run on the main thread. find_command chooses candidates by the name's
 * length and compares only those with the table. The table's order must therefore match the
 * enum's, and each length case must list every name of that length.
 */
#include "main/command_names.h"

#include <array>

namespace velto {

namespace {

// Entry i must be the name of enumerator i, because both match and command_name index the table by
// the enum's value.
constexpr std::array<std::string_view, command_count> names = {
    "wait_for_backend_ready",
    "update_frame_cache_budget",
    "update_project",
    "update_library",
    "update_media_pool",
    "update_timelines",
    "update_node_graphs",
    "update_video_track_ui_state",
    "update_audio_track_ui_state",
    "seek_to",
    "start_playback",
    "stop_playback",
    "set_loop_enabled",
    "set_loop_region",
    "import_paths",
    "generate_thumbnail",
    "recompile_node_graph",
    "set_project_size",
    "clear_preview",
    "set_preview_rect",
    "debug_has_clip_texture",
    "preview_seek",
    "preview_play",
    "preview_pause",
};

std::optional<CommandId> match(std::string_view name, std::initializer_list<CommandId> candidates) {
  for (CommandId id : candidates) {
    if (names[static_cast<std::size_t>(id)] == name) return id;
  }
  return std::nullopt;
}

}  // namespace

std::optional<CommandId> find_command(std::string_view name) noexcept {
  using enum CommandId;
  // Example: "seek_to" has length 7, so only seek_to is compared. A 19-character name reaches
  // default and is rejected without any comparison.
  switch (name.size()) {
    case 7: return match(name, {seek_to});
    case 12: return match(name, {import_paths, preview_seek, preview_play});
    case 13: return match(name, {clear_preview, stop_playback, preview_pause});
    case 14: return match(name, {update_project, update_library, start_playback});
    case 15: return match(name, {set_loop_region});
    case 16: return match(name, {set_preview_rect, set_project_size, update_timelines, set_loop_enabled});
    case 17: return match(name, {update_media_pool});
    case 18: return match(name, {generate_thumbnail, update_node_graphs});
    case 20: return match(name, {recompile_node_graph});
    case 22: return match(name, {debug_has_clip_texture, wait_for_backend_ready});
    case 25: return match(name, {update_frame_cache_budget});
    case 27: return match(name, {update_video_track_ui_state, update_audio_track_ui_state});
    default: return std::nullopt;
  }
}

// Indexes the table directly without a bounds check, so id must be one of the enumerators.
std::string_view command_name(CommandId id) noexcept { return names[static_cast<std::size_t>(id)]; }

bool runs_on_main_thread(CommandId id) noexcept {
  using enum CommandId;
  switch (id) {
    case clear_preview:
    case set_preview_rect:
    case debug_has_clip_texture:
    case set_project_size:
    case preview_pause:
      return true;
    default:
      return false;
  }
}

}  // namespace velto
