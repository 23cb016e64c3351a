#pragma once
// Routes a request to its command: matches the name, takes the state arguments (registered
// state, in the command's order) and then the JSON arguments (the model's readers), runs the
// handler on the main thread or as a task, and answers through the request's responder.
//
// Order of engine commands: the place in the engine lock's line is taken here, on the main thread,
// when the request arrives, so that the lock serves engine commands in the order the page sent
// them even when a large push reads slowly on a worker. A command whose arguments fail gives its
// place up. Preview commands likewise take their turn here (take_preview_turn, when the registered
// preview state has one), so that they take effect in the order the page sent them. The handler tables' functions must outlive every task they started (shut the runtime
// down before dropping the dispatcher).

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include <asio/awaitable.hpp>

#include "main/command_handlers.h"
#include "main/command_names.h"
#include "base/command_request.h"
#include "main/command_texts.h"
#include "main/reply.h"
#include "runtime/runtime.h"
#include "runtime/state_registry.h"

namespace velto {

template <class States>
class BasicDispatcher {
 public:
  using Handlers = CommandHandlers<States>;

  BasicDispatcher(Runtime& runtime, StateRegistry& registry, Handlers handlers)
      : runtime_(runtime), registry_(registry), handlers_(std::move(handlers)) {}

  // Main thread. True for each of the 24 command names, whatever the request's outcome: a
  // main-thread command has been answered when it returns, a task command is answered later by
  // its task. For any other name the request is rejected with the not-found text and false is
  // returned.
  bool dispatch_command(CommandRequest request);

 private:
  struct ReadyArg {
    static constexpr std::string_view name = "ready";
  };
  struct GpuArg {
    static constexpr std::string_view name = "gpuState";
  };
  struct EngineArg {
    static constexpr std::string_view name = "engine";
  };
  struct PreviewArg {
    static constexpr std::string_view name = "preview";
  };
  struct NoArgs {};

  using EnginePlace = typename States::Engine::Place;

  template <class Arg>
  static auto value_type_of() {
    if constexpr (std::is_same_v<Arg, ReadyArg>) return std::shared_ptr<typename States::Ready>{};
    else if constexpr (std::is_same_v<Arg, GpuArg>) return std::shared_ptr<typename States::Gpu>{};
    else if constexpr (std::is_same_v<Arg, PreviewArg>) return PreviewTurn<typename States::Preview>{};
  }
  template <class Arg>
  using StateValue = std::conditional_t<std::is_same_v<Arg, EngineArg>, EnginePlace,
                                        decltype(value_type_of<Arg>())>;

  // The preview command's turn: from take_preview_turn(state) where the state type has one.
  static std::uint64_t preview_turn(typename States::Preview& preview) {
    if constexpr (requires { take_preview_turn(preview); }) {
      return take_preview_turn(preview);
    } else {
      return 0;
    }
  }

  // What a request carries from the main thread into its task.
  struct Pending {
    Reply reply;
    std::optional<nlohmann::json> args;
    std::optional<EnginePlace> place;
    std::optional<PreviewTurn<typename States::Preview>> preview;
  };

  template <class Arg>
  void take_state(std::optional<StateValue<Arg>>& out, Pending& pending, std::string_view command,
                  std::optional<std::string>& missing) {
    if (missing) return;
    if constexpr (std::is_same_v<Arg, EngineArg>) {
      if (pending.place) out.emplace(std::move(*pending.place));
    } else if constexpr (std::is_same_v<Arg, ReadyArg>) {
      if (auto state = registry_.template get<typename States::Ready>()) out.emplace(std::move(state));
    } else if constexpr (std::is_same_v<Arg, GpuArg>) {
      if (auto state = registry_.template get<typename States::Gpu>()) out.emplace(std::move(state));
    } else {
      if (pending.preview) out.emplace(std::move(*pending.preview));
    }
    if (!out) missing = missing_state_text(Arg::name, command);
  }

  // The state arguments in order; the first missing one gives the missing-state text.
  template <class... Args>
  Result<std::tuple<StateValue<Args>...>> take_states(Pending& pending) {
    const std::string_view command = command_name(pending.reply.command());
    std::optional<std::string> missing;
    std::tuple<std::optional<StateValue<Args>>...> found;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (take_state<Args>(std::get<I>(found), pending, command, missing), ...);
    }(std::index_sequence_for<Args...>{});
    if (missing) return fail(std::move(*missing));
    return std::apply(
        [](auto&... value) { return std::tuple<StateValue<Args>...>(std::move(*value)...); }, found);
  }

  // The handler's arguments: the states, then the read JSON arguments. The error is the whole
  // rejection text of the first argument that failed.
  template <class... Args, class Reader>
  auto prepare(Pending& pending, Reader reader) {
    auto states = take_states<Args...>(pending);
    if constexpr (std::is_same_v<Reader, NoArgs>) {
      return states;
    } else {
      using Read = std::remove_cvref_t<decltype(reader(model::CommandPayload{}).value())>;
      using All = std::tuple<StateValue<Args>..., Read>;
      if (!states) return Result<All>(std::move(states).take_error());
      const model::CommandPayload payload{pending.args ? &*pending.args : nullptr};
      auto args = reader(payload);
      if (!args) return Result<All>(std::move(args).take_error());
      return Result<All>(std::tuple_cat(std::move(*states), std::make_tuple(std::move(*args))));
    }
  }

  template <class... Args, class Reader, class Handler>
  void run_now(Pending pending, Reader reader, Handler& handler) {
    try {
      auto all = prepare<Args...>(pending, reader);
      if (!all) {
        pending.reply.send(CommandOutcome::reject(all.error()));
        return;
      }
      pending.reply.send(std::apply(
          [&](auto&&... a) { return handler(std::move(a)...); }, std::move(*all)));
    } catch (...) {
      pending.reply.fail(detail::describe_exception(std::current_exception()));
    }
  }

  template <class... Args, class Reader, class Handler>
  void start_task(Pending pending, Reader reader, Handler& handler) {
    auto shared = std::make_shared<Pending>(std::move(pending));
    runtime_.spawn([this, shared, reader, &handler]() -> asio::awaitable<void> {
      std::optional<std::string> failure;
      try {
        auto all = prepare<Args...>(*shared, reader);
        if (!all) {
          shared->reply.send(CommandOutcome::reject(all.error()));
          co_return;
        }
        auto outcome = co_await std::apply(
            [&](auto&&... a) { return handler(std::move(a)...); }, std::move(*all));
        shared->reply.send(std::move(outcome));
      } catch (...) {
        failure = detail::describe_exception(std::current_exception());
      }
      if (failure) shared->reply.fail(*failure);
    });
  }

  template <class... Args, class Reader, class Handler>
  void launch(Pending pending, Reader reader, Handler& handler) {
    if constexpr ((std::is_same_v<Args, EngineArg> || ...)) {
      if (auto engine = registry_.template get<typename States::Engine>()) {
        pending.place.emplace(engine->take_place());
      }
    }
    if constexpr ((std::is_same_v<Args, PreviewArg> || ...)) {
      if (auto preview = registry_.template get<typename States::Preview>()) {
        const std::uint64_t turn = preview_turn(*preview);
        pending.preview.emplace(PreviewTurn<typename States::Preview>{std::move(preview), turn});
      }
    }
    // The handler's type says where it runs; it agrees with runs_on_main_thread().
    if constexpr (std::is_same_v<typename Handler::result_type, CommandOutcome>) {
      run_now<Args...>(std::move(pending), reader, handler);
    } else {
      start_task<Args...>(std::move(pending), reader, handler);
    }
  }

  Runtime& runtime_;
  StateRegistry& registry_;
  Handlers handlers_;
};

template <class States>
bool BasicDispatcher<States>::dispatch_command(CommandRequest request) {
  const auto id = find_command(request.name);
  if (!id) {
    if (request.responder) request.responder->reject(command_not_found_text(request.name));
    return false;
  }
  Pending pending{Reply(*id, std::move(request.responder)), std::move(request.args), std::nullopt, std::nullopt};
  auto& h = handlers_;
  using enum CommandId;
  switch (*id) {
    case wait_for_backend_ready:
      launch<ReadyArg>(std::move(pending), NoArgs{}, h.wait_for_backend_ready);
      break;
    case update_frame_cache_budget:
      launch<GpuArg, EngineArg>(std::move(pending), &model::read_update_frame_cache_budget_args,
                                h.update_frame_cache_budget);
      break;
    case update_project:
      launch<EngineArg>(std::move(pending), &model::read_update_project_args, h.update_project);
      break;
    case update_library:
      launch<EngineArg>(std::move(pending), &model::read_update_library_args, h.update_library);
      break;
    case update_media_pool:
      launch<EngineArg>(std::move(pending), &model::read_update_media_pool_args, h.update_media_pool);
      break;
    case update_timelines:
      launch<EngineArg>(std::move(pending), &model::read_update_timelines_args, h.update_timelines);
      break;
    case update_node_graphs:
      launch<EngineArg>(std::move(pending), &model::read_update_node_graphs_args, h.update_node_graphs);
      break;
    case update_video_track_ui_state:
      launch<EngineArg>(std::move(pending), &model::read_update_video_track_ui_state_args,
                        h.update_video_track_ui_state);
      break;
    case update_audio_track_ui_state:
      launch<EngineArg>(std::move(pending), &model::read_update_audio_track_ui_state_args,
                        h.update_audio_track_ui_state);
      break;
    case seek_to:
      launch<EngineArg>(std::move(pending), &model::read_seek_to_args, h.seek_to);
      break;
    case start_playback:
      launch<EngineArg>(std::move(pending), NoArgs{}, h.start_playback);
      break;
    case stop_playback:
      launch<EngineArg>(std::move(pending), NoArgs{}, h.stop_playback);
      break;
    case set_loop_enabled:
      launch<EngineArg>(std::move(pending), &model::read_set_loop_enabled_args, h.set_loop_enabled);
      break;
    case set_loop_region:
      launch<EngineArg>(std::move(pending), &model::read_set_loop_region_args, h.set_loop_region);
      break;
    case import_paths:
      launch<>(std::move(pending), &model::read_import_paths_args, h.import_paths);
      break;
    case generate_thumbnail:
      launch<>(std::move(pending), &model::read_generate_thumbnail_args, h.generate_thumbnail);
      break;
    case recompile_node_graph:
      launch<GpuArg>(std::move(pending), &model::read_recompile_node_graph_args, h.recompile_node_graph);
      break;
    case set_project_size:
      launch<GpuArg>(std::move(pending), &model::read_set_project_size_args, h.set_project_size);
      break;
    case clear_preview:
      launch<GpuArg>(std::move(pending), NoArgs{}, h.clear_preview);
      break;
    case set_preview_rect:
      launch<GpuArg>(std::move(pending), &model::read_set_preview_rect_args, h.set_preview_rect);
      break;
    case debug_has_clip_texture:
      launch<GpuArg>(std::move(pending), &model::read_debug_has_clip_texture_args,
                     h.debug_has_clip_texture);
      break;
    case preview_seek:
      launch<PreviewArg>(std::move(pending), &model::read_preview_seek_args, h.preview_seek);
      break;
    case preview_play:
      launch<PreviewArg>(std::move(pending), &model::read_preview_play_args, h.preview_play);
      break;
    case preview_pause:
      launch<PreviewArg>(std::move(pending), NoArgs{}, h.preview_pause);
      break;
  }
  return true;
}

}  // namespace velto
