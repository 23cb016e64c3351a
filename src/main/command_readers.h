#pragma once
// The argument records and readers the dispatcher uses, one pair per command with JSON
// arguments, gathered in `velto::args`. They come from the project model; each reader's error
// message is the whole rejection text.
//
// GAP: the model's readers for the commands marked below have not landed yet. Their stand-ins
// check the keys exactly like the model's readers (bytes payload, missing key) and keep the value
// unread; their handlers are not available yet either. When a model reader lands, replace the
// stand-in with the two using-declarations, as for the others.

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
VELTO_ARGS_GAP(UpdateLibraryArgs, update_library)
VELTO_ARGS_GAP(UpdateMediaPoolArgs, update_media_pool)
VELTO_ARGS_GAP(UpdateTimelinesArgs, update_timelines)
VELTO_ARGS_GAP(UpdateNodeGraphsArgs, update_node_graphs)
VELTO_ARGS_GAP(UpdateVideoTrackUiStateArgs, update_video_track_ui_state)
VELTO_ARGS_GAP(UpdateAudioTrackUiStateArgs, update_audio_track_ui_state)
VELTO_ARGS_GAP(SetLoopRegionArgs, set_loop_region)
VELTO_ARGS_GAP(RecompileNodeGraphArgs, recompile_node_graph)
#undef VELTO_ARGS_GAP

}  // namespace velto::args
