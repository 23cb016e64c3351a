/*
 * Builds the default handler table of the harness's dispatcher: each handler turns what it
 * received into the text "<command> <description>" and answers it as a JSON string. Engine
 * handlers first await their Engine lock and append that text to TestEngine::served while holding
 * it, so a test can see which commands reached the engine and in what order. Plain and immediate
 * handlers build their text from every value through describe_value. Immediate handlers return the
 * outcome at once instead of a coroutine.
 */
#include "dispatcher_harness.h"

#include <sstream>

namespace velto::testing {

namespace {

using H = TestHandlers;

// An empty optional gives "none"; otherwise the value's stream form, so 0.25 gives "0.25".
template <class T>
std::string show(const std::optional<T>& v) {
  if (!v) return "none";
  std::ostringstream out;
  out << *v;
  return out.str();
}

std::string describe(const model::UpdateFrameCacheBudgetArgs& a) { return std::to_string(a.mb); }
std::string describe(const model::UpdateProjectArgs& a) { return a.project.name; }
std::string describe(const model::SeekToArgs& a) { return std::to_string(a.frame); }
std::string describe(const model::SetLoopEnabledArgs& a) { return a.enabled ? "true" : "false"; }
// Joins the paths with commas inside brackets: {"a","b"} gives "[a,b]", and no paths give "[]".
std::string describe(const model::ImportPathsArgs& a) {
  std::string s;
  for (const auto& p : a.paths) s += (s.empty() ? "" : ",") + p;
  return "[" + s + "]";
}
// With neither time given this reads "/a none none".
std::string describe(const model::GenerateThumbnailArgs& a) {
  return a.path + " " + show(a.at_seconds) + " " + show(a.duration_seconds);
}
std::string describe(const model::PreviewSeekArgs& a) {
  std::ostringstream out;
  out << a.path << " " << a.seconds;
  return out.str();
}
std::string describe(const model::PreviewPlayArgs& a) {
  std::ostringstream out;
  out << a.path << " " << a.start_seconds << " " << a.end_seconds;
  return out.str();
}
std::string describe(const model::SetProjectSizeArgs& a) {
  return std::to_string(a.width) + "x" + std::to_string(a.height);
}
// Default stream formatting prints y -0.0 as "-0" and width 3e2 as "300", which is the text the
// argument tests expect.
std::string describe(const model::SetPreviewRectArgs& a) {
  std::ostringstream out;
  out << a.x << " " << a.y << " " << a.width << " " << a.height;
  return out.str();
}
// The trait keeps the catch-all describe below from matching values held in shared pointers.
template <class T>
struct is_shared_ptr : std::false_type {};
template <class T>
struct is_shared_ptr<std::shared_ptr<T>> : std::true_type {};
// Records whose readers are tested with the model: only that they were read.
template <class A>
  requires(!is_shared_ptr<A>::value && !std::is_same_v<A, H::Engine> && !std::is_same_v<A, H::Preview>)
std::string describe(const A&) {
  return "(read)";
}

template <class V>
std::string describe_value(const V& v) {
  // Checked at compile time: a value with no matching describe overload adds nothing to the text.
  if constexpr (requires { describe(v); }) {
    return " " + describe(v);
  } else {
    return "";  // a state argument
  }
}

auto plain_task(std::string name) {
  // A generic lambda, so this one factory fits handlers of any argument list; it takes no lock.
  return [name](auto... values) -> asio::awaitable<CommandOutcome> {
    std::string text = name;
    ((text += describe_value(values)), ...);
    co_return CommandOutcome::json_text(nlohmann::json(text).dump());
  };
}

// Engine commands: hold the lock, record, answer.
template <class A>
auto engine_task(std::string name) {
  return [name](H::Engine place, A a) -> asio::awaitable<CommandOutcome> {
    // The guard holds the lock until the coroutine returns, so entries in served follow the order
    // in which commands held it.
    auto guard = co_await place.acquire();
    const std::string text = name + " " + describe(a);
    (*guard)->served.push_back(text);
    // The text is serialised as a JSON string, so the responder parses it back unchanged: "seek_to
    // -1" answers "\"seek_to -1\"".
    co_return CommandOutcome::json_text(nlohmann::json(text).dump());
  };
}
auto engine_task_no_args(std::string name) {
  return [name](H::Engine place) -> asio::awaitable<CommandOutcome> {
    auto guard = co_await place.acquire();
    (*guard)->served.push_back(name);
    co_return CommandOutcome::json_text(nlohmann::json(name).dump());
  };
}

}  // namespace

TestHandlers recording_handlers() {
  TestHandlers h;
  h.wait_for_backend_ready = [](H::Ready) -> asio::awaitable<CommandOutcome> {
    co_return CommandOutcome::json_text("\"wait_for_backend_ready\"");
  };
  // Written out, not built by engine_task, because this handler takes the Gpu state ahead of the
  // lock.
  h.update_frame_cache_budget = [](H::Gpu, H::Engine place,
                                   model::UpdateFrameCacheBudgetArgs a) -> asio::awaitable<CommandOutcome> {
    auto guard = co_await place.acquire();
    const std::string text = "update_frame_cache_budget " + describe(a);
    (*guard)->served.push_back(text);
    co_return CommandOutcome::json_text(nlohmann::json(text).dump());
  };
  h.update_project = engine_task<model::UpdateProjectArgs>("update_project");
  h.update_library = engine_task<model::UpdateLibraryArgs>("update_library");
  h.update_media_pool = engine_task<model::UpdateMediaPoolArgs>("update_media_pool");
  h.update_timelines = engine_task<model::UpdateTimelinesArgs>("update_timelines");
  h.update_node_graphs = engine_task<model::UpdateNodeGraphsArgs>("update_node_graphs");
  h.update_video_track_ui_state = engine_task<model::UpdateVideoTrackUiStateArgs>("update_video_track_ui_state");
  h.update_audio_track_ui_state = engine_task<model::UpdateAudioTrackUiStateArgs>("update_audio_track_ui_state");
  h.seek_to = engine_task<model::SeekToArgs>("seek_to");
  // Commands without arguments record only their name.
  h.start_playback = engine_task_no_args("start_playback");
  h.stop_playback = engine_task_no_args("stop_playback");
  h.set_loop_enabled = engine_task<model::SetLoopEnabledArgs>("set_loop_enabled");
  h.set_loop_region = engine_task<model::SetLoopRegionArgs>("set_loop_region");
  h.import_paths = plain_task("import_paths");
  h.generate_thumbnail = plain_task("generate_thumbnail");
  h.recompile_node_graph = plain_task("recompile_node_graph");
  h.preview_seek = plain_task("preview_seek");
  h.preview_play = plain_task("preview_play");
  // Same text as plain_task, but the handler returns the outcome directly instead of an awaitable.
  auto now = [](std::string name) {
    return [name](auto... values) {
      std::string text = name;
      ((text += describe_value(values)), ...);
      return CommandOutcome::json_text(nlohmann::json(text).dump());
    };
  };
  h.set_project_size = now("set_project_size");
  h.clear_preview = now("clear_preview");
  h.set_preview_rect = now("set_preview_rect");
  // Answers a boolean instead of text: true only for the clip id "drawn".
  h.debug_has_clip_texture = [](H::Gpu, model::DebugHasClipTextureArgs a) {
    return CommandOutcome::boolean(std::string_view(a.clip_id) == std::string_view("drawn"));
  };
  h.preview_pause = now("preview_pause");
  return h;
}

}  // namespace velto::testing
