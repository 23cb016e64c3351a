#pragma once
// The program's 24 command names and where each runs.

#include <cstdint>
#include <optional>
#include <string_view>

namespace velto {

enum class CommandId : std::uint8_t {
  wait_for_backend_ready,
  update_frame_cache_budget,
  update_project,
  update_library,
  update_media_pool,
  update_timelines,
  update_node_graphs,
  update_video_track_ui_state,
  update_audio_track_ui_state,
  seek_to,
  start_playback,
  stop_playback,
  set_loop_enabled,
  set_loop_region,
  import_paths,
  generate_thumbnail,
  recompile_node_graph,
  set_project_size,
  clear_preview,
  set_preview_rect,
  debug_has_clip_texture,
  preview_seek,
  preview_play,
  preview_pause,
};

inline constexpr int command_count = 24;

// Exact, case-sensitive match; no trimming or folding. Selects on the length first, then compares
// with the few names of that length, without allocating or hashing.
std::optional<CommandId> find_command(std::string_view name) noexcept;

std::string_view command_name(CommandId id) noexcept;

// The five commands that run to completion on the main thread; the others run as tasks.
bool runs_on_main_thread(CommandId id) noexcept;

}  // namespace velto
