#pragma once
// The argument records and readers the dispatcher uses, one pair per command with JSON
// arguments, gathered in `velto::args`. They come from the project model; each reader's error
// message is the whole rejection text.
//
// GAP: the node-graph readers (update_node_graphs, recompile_node_graph) have not landed yet.
// Their stand-ins check the key exactly like the model's readers (bytes payload, missing key) and
// keep the value unread; their handlers are not available yet either. When the readers land,
// replace each stand-in with the two using-declarations, as for the others.

#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "model/command_args.h"

namespace velto::args {

using model::CommandPayload;

using model::UpdateFrameCacheBudgetArgs;
using model::read_update_frame_cache_budget_args;
using model::ImportPathsArgs;
using model::read_import_paths_args;
using model::GenerateThumbnailArgs;
using model::read_generate_thumbnail_args;
using model::UpdateProjectArgs;
using model::read_update_project_args;
using model::SeekToArgs;
using model::read_seek_to_args;
using model::SetLoopEnabledArgs;
using model::read_set_loop_enabled_args;
using model::PreviewSeekArgs;
using model::read_preview_seek_args;
using model::PreviewPlayArgs;
using model::read_preview_play_args;
using model::SetProjectSizeArgs;
using model::read_set_project_size_args;
using model::SetPreviewRectArgs;
using model::read_set_preview_rect_args;
using model::DebugHasClipTextureArgs;
using model::read_debug_has_clip_texture_args;
using model::UpdateLibraryArgs;
using model::read_update_library_args;
using model::UpdateMediaPoolArgs;
using model::read_update_media_pool_args;
using model::UpdateTimelinesArgs;
using model::read_update_timelines_args;
using model::UpdateVideoTrackUiStateArgs;
using model::read_update_video_track_ui_state_args;
using model::UpdateAudioTrackUiStateArgs;
using model::read_update_audio_track_ui_state_args;
using model::SetLoopRegionArgs;
using model::read_set_loop_region_args;

namespace gap {
// The value under the signature's one key, unread, or the model's lookup rejection.
Result<nlohmann::json> take_unread(const CommandPayload& payload, std::string_view command);
}  // namespace gap

#define VELTO_ARGS_GAP(Args, command)                                       \
  struct Args {                                                             \
    nlohmann::json unread;                                                  \
  };                                                                        \
  inline Result<Args> read_##command##_args(const CommandPayload& payload) { \
    auto value = gap::take_unread(payload, #command);                       \
    if (!value) return std::move(value).take_error();                       \
    return Args{std::move(*value)};                                         \
  }
VELTO_ARGS_GAP(UpdateNodeGraphsArgs, update_node_graphs)
VELTO_ARGS_GAP(RecompileNodeGraphArgs, recompile_node_graph)
#undef VELTO_ARGS_GAP

}  // namespace velto::args
