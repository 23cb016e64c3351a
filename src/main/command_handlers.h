#pragma once
// The handler of each command, called once its state arguments and JSON arguments are taken.
// Task handlers run on the runtime's workers; the five `Now` handlers run on the main thread.
// An engine command receives its place in the engine lock's line (taken when the request
// arrived) and acquires it itself, so work that must come before the lock can run first.
//
// `States` names the registered types (ProgramStates in the program, test types in tests).

#include <functional>
#include <memory>

#include <asio/awaitable.hpp>

#include "main/command_outcome.h"
#include "main/command_readers.h"

namespace velto {

template <class States>
struct CommandHandlers {
  using Ready = std::shared_ptr<typename States::Ready>;
  using Gpu = std::shared_ptr<typename States::Gpu>;
  using Engine = typename States::Engine::Place;
  using Preview = std::shared_ptr<typename States::Preview>;
  template <class... A>
  using Task = std::function<asio::awaitable<CommandOutcome>(A...)>;
  template <class... A>
  using Now = std::function<CommandOutcome(A...)>;

  Task<Ready> wait_for_backend_ready;
  Task<Gpu, Engine, args::UpdateFrameCacheBudgetArgs> update_frame_cache_budget;
  Task<Engine, args::UpdateProjectArgs> update_project;
  Task<Engine, args::UpdateLibraryArgs> update_library;
  Task<Engine, args::UpdateMediaPoolArgs> update_media_pool;
  Task<Engine, args::UpdateTimelinesArgs> update_timelines;
  Task<Engine, args::UpdateNodeGraphsArgs> update_node_graphs;
  Task<Engine, args::UpdateVideoTrackUiStateArgs> update_video_track_ui_state;
  Task<Engine, args::UpdateAudioTrackUiStateArgs> update_audio_track_ui_state;
  Task<Engine, args::SeekToArgs> seek_to;
  Task<Engine> start_playback;
  Task<Engine> stop_playback;
  Task<Engine, args::SetLoopEnabledArgs> set_loop_enabled;
  Task<Engine, args::SetLoopRegionArgs> set_loop_region;
  Task<args::ImportPathsArgs> import_paths;
  Task<args::GenerateThumbnailArgs> generate_thumbnail;
  Task<Gpu, args::RecompileNodeGraphArgs> recompile_node_graph;
  Now<Gpu, args::SetProjectSizeArgs> set_project_size;
  Now<Gpu> clear_preview;
  Now<Gpu, args::SetPreviewRectArgs> set_preview_rect;
  Now<Gpu, args::DebugHasClipTextureArgs> debug_has_clip_texture;
  Task<Preview, args::PreviewSeekArgs> preview_seek;
  Task<Preview, args::PreviewPlayArgs> preview_play;
  Now<Preview> preview_pause;
};

}  // namespace velto
