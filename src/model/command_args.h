#pragma once
// The JSON arguments of the engine's commands: the one table of their keys, one struct per command
// with JSON arguments (members in the order the command reads them) and its reader.
//
// Each reader looks the command's keys up in the payload in order and reads them; the error of
// the first failing argument is the command's whole rejection text, "invalid args `<key>` for
// command `<command>`: <message>" (see command_arg_reader.h for the lookup texts). The result owns
// its values; the payload is only read. Pure; any thread (the dispatcher calls them before a
// command takes any lock).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "model/project.h"

namespace velto::model {

// A command's payload as the bridge hands it over.
struct CommandPayload {
  const nlohmann::json* json = nullptr;  // nullptr: the request carried a raw byte body
};

struct CommandArgument {
  std::string_view key;  // the JSON key in the payload
  bool required = true;  // an absent optional argument is none
};

struct CommandSignature {
  std::string_view command;
  std::array<CommandArgument, 4> arguments{};
  std::size_t count = 0;

  constexpr std::span<const CommandArgument> keys() const { return {arguments.data(), count}; }
};

// All 24 commands, with their JSON arguments in the order in which each command reads them.
inline constexpr std::array<CommandSignature, 24> kCommandSignatures{{
    {"update_frame_cache_budget", {{{"mb"}}}, 1},
    {"import_paths", {{{"paths"}}}, 1},
    {"generate_thumbnail", {{{"path"}, {"atSeconds", false}, {"durationSeconds", false}}}, 3},
    {"update_project", {{{"project"}}}, 1},
    {"update_library", {{{"library"}}}, 1},
    {"update_media_pool", {{{"mediaPool"}}}, 1},
    {"update_node_graphs", {{{"nodeGraphs"}}}, 1},
    {"update_timelines", {{{"timelines"}}}, 1},
    {"update_video_track_ui_state", {{{"states"}}}, 1},
    {"update_audio_track_ui_state", {{{"states"}}}, 1},
    {"seek_to", {{{"frame"}}}, 1},
    {"start_playback", {}, 0},
    {"stop_playback", {}, 0},
    {"set_loop_enabled", {{{"enabled"}}}, 1},
    {"set_loop_region", {{{"region", false}}}, 1},
    {"preview_seek", {{{"path"}, {"seconds"}}}, 2},
    {"preview_play", {{{"path"}, {"startSeconds"}, {"endSeconds"}}}, 3},
    {"wait_for_backend_ready", {}, 0},
    {"recompile_node_graph", {{{"graph"}}}, 1},
    {"set_project_size", {{{"width"}, {"height"}}}, 2},
    {"preview_pause", {}, 0},
    {"clear_preview", {}, 0},
    {"set_preview_rect", {{{"x"}, {"y"}, {"width"}, {"height"}}}, 4},
    {"debug_has_clip_texture", {{{"clipId"}}}, 1},
}};

// The signature of a command named in code; a name that is not in the table does not compile.
consteval const CommandSignature& command_signature(std::string_view command) {
  for (const CommandSignature& signature : kCommandSignatures) {
    if (signature.command == command) return signature;
  }
  throw "unknown command";
}

// The signature of a command named at run time, or nullptr.
constexpr const CommandSignature* find_command_signature(std::string_view command) {
  for (const CommandSignature& signature : kCommandSignatures) {
    if (signature.command == command) return &signature;
  }
  return nullptr;
}

struct UpdateFrameCacheBudgetArgs {
  std::uint32_t mb = 0;
};
velto::Result<UpdateFrameCacheBudgetArgs> read_update_frame_cache_budget_args(const CommandPayload& payload);

struct ImportPathsArgs {
  std::vector<std::string> paths;
};
velto::Result<ImportPathsArgs> read_import_paths_args(const CommandPayload& payload);

struct GenerateThumbnailArgs {
  std::string path;
  std::optional<double> at_seconds;
  std::optional<double> duration_seconds;
};
velto::Result<GenerateThumbnailArgs> read_generate_thumbnail_args(const CommandPayload& payload);

struct UpdateProjectArgs {
  Project project;
};
velto::Result<UpdateProjectArgs> read_update_project_args(const CommandPayload& payload);

struct SeekToArgs {
  std::int64_t frame = 0;
};
velto::Result<SeekToArgs> read_seek_to_args(const CommandPayload& payload);

struct SetLoopEnabledArgs {
  bool enabled = false;
};
velto::Result<SetLoopEnabledArgs> read_set_loop_enabled_args(const CommandPayload& payload);

struct PreviewSeekArgs {
  std::string path;
  double seconds = 0.0;
};
velto::Result<PreviewSeekArgs> read_preview_seek_args(const CommandPayload& payload);

struct PreviewPlayArgs {
  std::string path;
  double start_seconds = 0.0;
  double end_seconds = 0.0;
};
velto::Result<PreviewPlayArgs> read_preview_play_args(const CommandPayload& payload);

struct SetProjectSizeArgs {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
velto::Result<SetProjectSizeArgs> read_set_project_size_args(const CommandPayload& payload);

struct SetPreviewRectArgs {
  float x = 0.0F;
  float y = 0.0F;
  float width = 0.0F;
  float height = 0.0F;
};
velto::Result<SetPreviewRectArgs> read_set_preview_rect_args(const CommandPayload& payload);

struct DebugHasClipTextureArgs {
  std::string clip_id;
};
velto::Result<DebugHasClipTextureArgs> read_debug_has_clip_texture_args(const CommandPayload& payload);

}  // namespace velto::model
