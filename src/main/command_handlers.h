#pragma once
// The handler of each command, called once its state arguments and JSON arguments are taken.
// Task handlers run on the runtime's workers; the five `Now` handlers run on the main thread.
// An engine command receives its place in the engine lock's line (taken when the request
// arrived) and acquires it itself, so work that must come before the lock can run first. A preview
// command receives the preview state with its turn among the preview commands, likewise taken when
// the request arrived.
//
// `States` names the registered types (ProgramStates in the program, test types in tests).

#include <cstdint>
#include <functional>
#include <memory>

#include <asio/awaitable.hpp>

#include "main/command_outcome.h"
#include "model/command_args.h"

namespace velto {

// A preview command's state and its turn: the order in which the preview commands arrived.
template <class T>
struct PreviewTurn {
  std::shared_ptr<T> state;
  std::uint64_t turn = 0;
  T* operator->() const noexcept { return state.get(); }
};

template <class States>
struct CommandHandlers {
  using Ready = std::shared_ptr<typename States::Ready>;
  using Gpu = std::shared_ptr<typename States::Gpu>;
  using Engine = typename States::Engine::Place;
  using Preview = PreviewTurn<typename States::Preview>;
  template <class... A>
  using Task = std::function<asio::awaitable<CommandOutcome>(A...)>;
  template <class... A>
  using Now = std::function<CommandOutcome(A...)>;

  Task<Ready> wait_for_backend_ready;
  Task<Gpu, Engine, model::UpdateFrameCacheBudgetArgs> update_frame_cache_budget;
  Task<Engine, model::UpdateProjectArgs> update_project;
  Task<Engine, model::UpdateLibraryArgs> update_library;
  Task<Engine, model::UpdateMediaPoolArgs> update_media_pool;
  Task<Engine, model::UpdateTimelinesArgs> update_timelines;
  Task<Engine, model::UpdateNodeGraphsArgs> update_node_graphs;
  Task<Engine, model::UpdateVideoTrackUiStateArgs> update_video_track_ui_state;
  Task<Engine, model::UpdateAudioTrackUiStateArgs> update_audio_track_ui_state;
  Task<Engine, model::SeekToArgs> seek_to;
  Task<Engine> start_playback;
  Task<Engine> stop_playback;
  Task<Engine, model::SetLoopEnabledArgs> set_loop_enabled;
  Task<Engine, model::SetLoopRegionArgs> set_loop_region;
  Task<model::ImportPathsArgs> import_paths;
  Task<model::GenerateThumbnailArgs> generate_thumbnail;
  Task<Gpu, model::RecompileNodeGraphArgs> recompile_node_graph;
  Now<Gpu, model::SetProjectSizeArgs> set_project_size;
  Now<Gpu> clear_preview;
  Now<Gpu, model::SetPreviewRectArgs> set_preview_rect;
  Now<Gpu, model::DebugHasClipTextureArgs> debug_has_clip_texture;
  Task<Preview, model::PreviewSeekArgs> preview_seek;
  Task<Preview, model::PreviewPlayArgs> preview_play;
  Now<Preview> preview_pause;
};

}  // namespace velto
