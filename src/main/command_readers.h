#pragma once
// The argument readers of the commands: one Args record and one read_<command>_args per command
// with JSON arguments. Each reader's error message is the whole rejection text.

#if __has_include("model/command_args.h")
#include "model/command_args.h"
#else
// PROVISIONAL until the project model's readers land: presence checks only, values kept raw.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace velto::model {

struct CommandPayload {
  const nlohmann::json* json = nullptr;
};

namespace provisional {
inline Result<nlohmann::json> key(const CommandPayload& p, std::string_view command,
                                  std::string_view key, bool optional = false) {
  auto rejection = [&](const std::string& message) {
    return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                "`: " + message);
  };
  if (!p.json) {
    return rejection("command " + std::string(command) + " expected a value for key " +
                     std::string(key) + " but the IPC call used a bytes payload");
  }
  if (p.json->is_object()) {
    auto found = p.json->find(key);
    if (found != p.json->end()) return *found;
  }
  if (optional) return nlohmann::json(nullptr);
  return rejection("command " + std::string(command) + " missing required key " + std::string(key));
}
}  // namespace provisional

#define VELTO_PROVISIONAL_READER(Name, command, k)                                  \
  struct Name {                                                                     \
    nlohmann::json value;                                                           \
  };                                                                                \
  inline Result<Name> read_##command##_args(const CommandPayload& p) {              \
    auto v = provisional::key(p, #command, k);                                      \
    if (!v) return std::move(v).take_error();                                       \
    return Name{std::move(*v)};                                                     \
  }
VELTO_PROVISIONAL_READER(UpdateFrameCacheBudgetArgs, update_frame_cache_budget, "mb")
VELTO_PROVISIONAL_READER(UpdateProjectArgs, update_project, "project")
VELTO_PROVISIONAL_READER(UpdateLibraryArgs, update_library, "library")
VELTO_PROVISIONAL_READER(UpdateMediaPoolArgs, update_media_pool, "mediaPool")
VELTO_PROVISIONAL_READER(UpdateTimelinesArgs, update_timelines, "timelines")
VELTO_PROVISIONAL_READER(UpdateNodeGraphsArgs, update_node_graphs, "nodeGraphs")
VELTO_PROVISIONAL_READER(UpdateVideoTrackUiStateArgs, update_video_track_ui_state, "states")
VELTO_PROVISIONAL_READER(UpdateAudioTrackUiStateArgs, update_audio_track_ui_state, "states")
VELTO_PROVISIONAL_READER(SeekToArgs, seek_to, "frame")
VELTO_PROVISIONAL_READER(SetLoopEnabledArgs, set_loop_enabled, "enabled")
VELTO_PROVISIONAL_READER(SetLoopRegionArgs, set_loop_region, "region")
VELTO_PROVISIONAL_READER(ImportPathsArgs, import_paths, "paths")
VELTO_PROVISIONAL_READER(GenerateThumbnailArgs, generate_thumbnail, "path")
VELTO_PROVISIONAL_READER(RecompileNodeGraphArgs, recompile_node_graph, "graph")
VELTO_PROVISIONAL_READER(SetProjectSizeArgs, set_project_size, "width")
VELTO_PROVISIONAL_READER(SetPreviewRectArgs, set_preview_rect, "x")
VELTO_PROVISIONAL_READER(DebugHasClipTextureArgs, debug_has_clip_texture, "clipId")
VELTO_PROVISIONAL_READER(PreviewSeekArgs, preview_seek, "path")
VELTO_PROVISIONAL_READER(PreviewPlayArgs, preview_play, "path")
#undef VELTO_PROVISIONAL_READER

}  // namespace velto::model
#endif
