/*
 * Checks the command dispatcher through the test harness. It covers how each command reads its
 * arguments, the order of the state check and the argument read, exact name matching, and which
 * thread answers. It also covers what answers a handler's failure gives, and how a Reply answers
 * when it is dropped or sent to twice. Each case sends a command by name through `Harness::call`
 * or `Harness::send` and compares the answer's text. Most tests call `register_all_states` first.
 * One test leaves the registry empty to see which missing state gets named.
 */
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dispatcher_harness.h"
#include "main/command_names.h"

namespace velto::testing {
namespace {

using nlohmann::json;

// A sentinel argument text: `payload` turns it into no JSON at all, which the harness sends as a
// bytes payload instead of a JSON value.
constexpr const char* kBytes = "<bytes>";

// Gives nullopt for the `kBytes` sentinel and parses any other text. A malformed text would throw
// from `json::parse`, so every case's `args` must be valid JSON or the sentinel.
std::optional<json> payload(const char* text) {
  if (std::string(text) == kBytes) return std::nullopt;
  return json::parse(text);
}

// A project object with every field set, so that `update_project` gets past its type check; only
// the name varies between cases.
const char* const kProject =
    R"({"id":"p1","name":"P","fps":30,"width":1920,"height":1080,"bitdepth":8,"samplerate":48000,)"
    R"("createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-01T00:00:00Z"})";

// Replaces only the name and wraps the project under the `project` key. For example,
// `with_project("P")` gives `{"project":{...,"name":"P",...}}`, which the handler echoes as
// "update_project P".
std::string with_project(const std::string& name) {
  json p = json::parse(kProject);
  p["name"] = name;
  return json{{"project", p}}.dump();
}

// One row of the argument table. `ok` is the expected success flag, and `expected` is matched
// whole unless `prefix` is set.
struct Case {
  const char* cmd;
  std::string args;  // JSON text, or kBytes
  bool ok;
  std::string expected;  // the answer's text; for ill-typed values the rejection's prefix
  // When true, only the start of the answer is compared, and the answer must also be longer than
  // `expected`.
  bool prefix = false;
};

// The full rejection for an absent key. For example, `missing("mb", "update_frame_cache_budget")`
// gives "invalid args `mb` for command `update_frame_cache_budget`: command
// update_frame_cache_budget missing required key mb".
std::string missing(const std::string& key, const std::string& cmd) {
  return "invalid args `" + key + "` for command `" + cmd + "`: command " + cmd + " missing required key " + key;
}
// The full rejection when a command that reads a key gets a bytes payload instead of JSON.
std::string bytes(const std::string& key, const std::string& cmd) {
  return "invalid args `" + key + "` for command `" + cmd + "`: command " + cmd + " expected a value for key " +
         key + " but the IPC call used a bytes payload";
}
// Only the common head of an ill-typed rejection; the reason that follows it varies with the
// value, so the cases that use it set `prefix`.
std::string ill_typed(const std::string& key, const std::string& cmd) {
  return "invalid args `" + key + "` for command `" + cmd + "`: ";
}

// Every command with all states registered: valid arguments reach the handler read; a missing
// key, a bytes payload and an ill-typed value give the contract's texts.
const std::vector<Case>& argument_cases() {
  // Built once on first use. The cases pin the value ranges: `mb` rejects 2.5, -1 and 4294967296
  // (2^32), and `seek_to` takes -9223372036854775808 but rejects 9223372036854775808 (2^63).
  // Non-object arguments such as `[]` and `null` count as a missing key, not an ill-typed one. A
  // bytes payload to `set_loop_region` is still rejected for the optional `region`.
  // `set_project_size` rejects `1e3` although its value is whole, and it names a missing `width`
  // before the ill-typed `height`.
  static const std::vector<Case> cases = {
      {"wait_for_backend_ready", "{}", true, "wait_for_backend_ready"},
      {"wait_for_backend_ready", kBytes, true, "wait_for_backend_ready"},

      {"update_frame_cache_budget", R"({"mb":1024})", true, "update_frame_cache_budget 1024"},
      {"update_frame_cache_budget", "{}", false, missing("mb", "update_frame_cache_budget")},
      {"update_frame_cache_budget", kBytes, false, bytes("mb", "update_frame_cache_budget")},
      {"update_frame_cache_budget", R"({"mb":2.5})", false, ill_typed("mb", "update_frame_cache_budget"), true},
      {"update_frame_cache_budget", R"({"mb":-1})", false, ill_typed("mb", "update_frame_cache_budget"), true},
      {"update_frame_cache_budget", R"({"mb":4294967296})", false, ill_typed("mb", "update_frame_cache_budget"), true},

      {"update_project", with_project("P"), true, "update_project P"},
      {"update_project", "{}", false, missing("project", "update_project")},
      {"update_project", kBytes, false, bytes("project", "update_project")},
      {"update_project", R"({"project":7})", false, ill_typed("project", "update_project"), true},

      {"update_library", R"({"library":{"clips":[],"folders":[]}})", true, "update_library (read)"},
      {"update_library", "{}", false, missing("library", "update_library")},
      {"update_library", kBytes, false, bytes("library", "update_library")},
      {"update_library", R"({"library":[]})", false, ill_typed("library", "update_library"), true},

      {"update_media_pool", R"({"mediaPool":{"assets":[],"folders":[]}})", true, "update_media_pool (read)"},
      {"update_media_pool", "{}", false, missing("mediaPool", "update_media_pool")},
      {"update_media_pool", kBytes, false, bytes("mediaPool", "update_media_pool")},
      {"update_media_pool", R"({"mediaPool":{"assets":7,"folders":[]}})", false, ill_typed("mediaPool", "update_media_pool"), true},

      {"update_timelines", R"({"timelines":[]})", true, "update_timelines (read)"},
      {"update_timelines", "{}", false, missing("timelines", "update_timelines")},
      {"update_timelines", kBytes, false, bytes("timelines", "update_timelines")},
      {"update_timelines", R"({"timelines":{}})", false, ill_typed("timelines", "update_timelines"), true},

      {"update_node_graphs", R"({"nodeGraphs":[]})", true, "update_node_graphs (read)"},
      {"update_node_graphs", "{}", false, missing("nodeGraphs", "update_node_graphs")},
      {"update_node_graphs", kBytes, false, bytes("nodeGraphs", "update_node_graphs")},
      {"update_node_graphs", R"({"nodeGraphs":{}})", false, ill_typed("nodeGraphs", "update_node_graphs"), true},

      {"update_video_track_ui_state", R"({"states":{}})", true, "update_video_track_ui_state (read)"},
      {"update_video_track_ui_state", "{}", false, missing("states", "update_video_track_ui_state")},
      {"update_video_track_ui_state", kBytes, false, bytes("states", "update_video_track_ui_state")},
      {"update_video_track_ui_state", R"({"states":{"t":{"visible":1,"solo":false}}})", false,
       ill_typed("states", "update_video_track_ui_state"), true},

      {"update_audio_track_ui_state", R"({"states":{}})", true, "update_audio_track_ui_state (read)"},
      {"update_audio_track_ui_state", "{}", false, missing("states", "update_audio_track_ui_state")},
      {"update_audio_track_ui_state", kBytes, false, bytes("states", "update_audio_track_ui_state")},
      {"update_audio_track_ui_state", R"({"states":[]})", false, ill_typed("states", "update_audio_track_ui_state"), true},

      {"seek_to", R"({"frame":10})", true, "seek_to 10"},
      {"seek_to", R"({"frame":10,"x":1})", true, "seek_to 10"},  // extra keys are ignored
      {"seek_to", R"({"frame":-9223372036854775808})", true, "seek_to -9223372036854775808"},
      {"seek_to", "{}", false, missing("frame", "seek_to")},
      {"seek_to", "[]", false, missing("frame", "seek_to")},  // arguments that are no object
      {"seek_to", "null", false, missing("frame", "seek_to")},
      {"seek_to", kBytes, false, bytes("frame", "seek_to")},
      {"seek_to", R"({"frame":1.5})", false, ill_typed("frame", "seek_to"), true},
      {"seek_to", R"({"frame":"10"})", false, ill_typed("frame", "seek_to"), true},
      {"seek_to", R"({"frame":9223372036854775808})", false, ill_typed("frame", "seek_to"), true},

      {"start_playback", "{}", true, "start_playback"},
      {"start_playback", kBytes, true, "start_playback"},  // no key is asked for
      {"stop_playback", R"({"ignored":1})", true, "stop_playback"},

      {"set_loop_enabled", R"({"enabled":true})", true, "set_loop_enabled true"},
      {"set_loop_enabled", "{}", false, missing("enabled", "set_loop_enabled")},
      {"set_loop_enabled", kBytes, false, bytes("enabled", "set_loop_enabled")},
      {"set_loop_enabled", R"({"enabled":1})", false, ill_typed("enabled", "set_loop_enabled"), true},

      {"set_loop_region", R"({"region":{"inFrame":50,"outFrame":10}})", true, "set_loop_region (read)"},
      {"set_loop_region", R"({"region":null})", true, "set_loop_region (read)"},
      {"set_loop_region", "{}", true, "set_loop_region (read)"},  // optional: absent
      {"set_loop_region", kBytes, false, bytes("region", "set_loop_region")},
      {"set_loop_region", R"({"region":{"inFrame":1.5,"outFrame":10}})", false, ill_typed("region", "set_loop_region"), true},
      {"set_loop_region", R"({"region":{"inFrame":1}})", false, ill_typed("region", "set_loop_region"), true},

      {"import_paths", R"({"paths":["/a.mp4","/b.wav"]})", true, "import_paths [/a.mp4,/b.wav]"},
      {"import_paths", R"({"paths":[]})", true, "import_paths []"},
      {"import_paths", "{}", false, missing("paths", "import_paths")},
      {"import_paths", kBytes, false, bytes("paths", "import_paths")},
      {"import_paths", R"({"paths":["/a",1]})", false, ill_typed("paths", "import_paths"), true},
      {"import_paths", R"({"paths":"/a"})", false, ill_typed("paths", "import_paths"), true},

      {"generate_thumbnail", R"({"path":"/a.mp4"})", true, "generate_thumbnail /a.mp4 none none"},
      {"generate_thumbnail", R"({"path":"/a.mp4","atSeconds":null,"durationSeconds":null})", true,
       "generate_thumbnail /a.mp4 none none"},
      {"generate_thumbnail", R"({"path":"/a.mp4","atSeconds":1.5,"durationSeconds":3})", true,
       "generate_thumbnail /a.mp4 1.5 3"},
      {"generate_thumbnail", R"({"atSeconds":1})", false, missing("path", "generate_thumbnail")},
      {"generate_thumbnail", kBytes, false, bytes("path", "generate_thumbnail")},
      {"generate_thumbnail", R"({"path":"/a","atSeconds":"1"})", false, ill_typed("atSeconds", "generate_thumbnail"), true},
      {"generate_thumbnail", R"({"path":"/a","durationSeconds":true})", false,
       ill_typed("durationSeconds", "generate_thumbnail"), true},

      {"recompile_node_graph", R"({"graph":{"id":"g","name":"G","nodes":[],"edges":[]}})", true,
       "recompile_node_graph (read)"},
      {"recompile_node_graph", "{}", false, missing("graph", "recompile_node_graph")},
      {"recompile_node_graph", kBytes, false, bytes("graph", "recompile_node_graph")},
      {"recompile_node_graph", R"({"graph":5})", false, ill_typed("graph", "recompile_node_graph"), true},

      {"set_project_size", R"({"width":1280,"height":720})", true, "set_project_size 1280x720"},
      {"set_project_size", R"({"width":1280})", false, missing("height", "set_project_size")},
      {"set_project_size", R"({"width":-1,"height":720})", false, ill_typed("width", "set_project_size"), true},
      {"set_project_size", R"({"width":1e3,"height":720})", false, ill_typed("width", "set_project_size"), true},
      {"set_project_size", R"({"height":"x"})", false, missing("width", "set_project_size")},
      {"set_project_size", kBytes, false, bytes("width", "set_project_size")},

      {"clear_preview", "{}", true, "clear_preview"},
      {"clear_preview", kBytes, true, "clear_preview"},

      {"set_preview_rect", R"({"x":1,"y":2.5,"width":0,"height":-4})", true, "set_preview_rect 1 2.5 0 -4"},
      {"set_preview_rect", R"({"x":1,"y":2,"width":3})", false, missing("height", "set_preview_rect")},
      {"set_preview_rect", R"({"x":"1","y":2,"width":3,"height":4})", false, ill_typed("x", "set_preview_rect"), true},
      {"set_preview_rect", kBytes, false, bytes("x", "set_preview_rect")},

      {"debug_has_clip_texture", R"({"clipId":"never"})", true, "false"},
      {"debug_has_clip_texture", R"({"clipId":"drawn"})", true, "true"},
      {"debug_has_clip_texture", "{}", false, missing("clipId", "debug_has_clip_texture")},
      {"debug_has_clip_texture", R"({"clipId":3})", false, ill_typed("clipId", "debug_has_clip_texture"), true},
      {"debug_has_clip_texture", kBytes, false, bytes("clipId", "debug_has_clip_texture")},

      {"preview_seek", R"({"path":"/a.mp4","seconds":-2})", true, "preview_seek /a.mp4 -2"},
      {"preview_seek", R"({"path":"/a.mp4"})", false, missing("seconds", "preview_seek")},
      {"preview_seek", R"({"path":"/a.mp4","seconds":"0"})", false, ill_typed("seconds", "preview_seek"), true},
      {"preview_seek", kBytes, false, bytes("path", "preview_seek")},

      {"preview_play", R"({"path":"/a.mp4","startSeconds":1,"endSeconds":0.5})", true, "preview_play /a.mp4 1 0.5"},
      {"preview_play", R"({"path":"/a.mp4","startSeconds":1})", false, missing("endSeconds", "preview_play")},
      {"preview_play", R"({"path":7,"startSeconds":1,"endSeconds":2})", false, ill_typed("path", "preview_play"), true},
      {"preview_play", kBytes, false, bytes("path", "preview_play")},

      {"preview_pause", "{}", true, "preview_pause"},
      {"preview_pause", kBytes, true, "preview_pause"},
  };
  // A reference to the function-local static stays valid for the whole run.
  return cases;
}

// String answers are compared unquoted; any other JSON is dumped. So `debug_has_clip_texture`'s
// boolean compares as "true" or "false", and the JSON array of diagnostics that
// `recompile_node_graph` answers with on failure compares as its JSON text.
std::string answer_text(const Answer& a) {
  if (a.value.is_string()) return a.value.get<std::string>();
  return a.value.dump();
}

// One harness serves the whole table, so handlers that keep state see the cases in table order.
TEST(Dispatcher, ArgumentsOfEveryCommand) {
  Harness harness;
  harness.register_all_states();
  std::vector<std::string> covered;
  for (const Case& c : argument_cases()) {
    // Names the command and its argument text in any failure message, since one test runs every
    // row.
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args);
    const Answer a = harness.call(c.cmd, payload(c.args.c_str()));
    EXPECT_EQ(a.ok, c.ok);
    if (c.prefix) {
      // `rfind(expected, 0) == 0` is a starts-with test: the search may only match at position 0.
      EXPECT_EQ(answer_text(a).rfind(c.expected, 0), 0u) << answer_text(a);
      // The rejection must carry a reason after the common head, not stop at the colon.
      EXPECT_GT(answer_text(a).size(), c.expected.size());
    } else {
      EXPECT_EQ(answer_text(a), c.expected);
    }
    // Records every command name the table reached, so the loop below can check coverage.
    covered.emplace_back(c.cmd);
  }
  // Every command id from 0 to `command_count - 1` must appear in the table at least once, so a
  // command added later fails this test until it gets cases.
  for (int i = 0; i < command_count; ++i) {
    const auto name = std::string(command_name(static_cast<CommandId>(i)));
    EXPECT_NE(std::find(covered.begin(), covered.end(), name), covered.end()) << name;
  }
}

// The arguments here are partly ill-typed on purpose (`mb` "wrong", `frame` 1.5). Getting the
// missing-state text rather than an ill-typed rejection shows the state check runs first.
TEST(Dispatcher, MissingStateIsNamedBeforeAnyArgumentIsRead) {
  struct StateCase {
    const char* cmd;
    const char* args;
    // The state the command asks for first, named in its rejection.
    const char* state;  // nullptr: the command needs no state
  };
  const std::vector<StateCase> cases = {
      {"wait_for_backend_ready", "{}", "ready"},
      {"update_frame_cache_budget", R"({"mb":"wrong"})", "gpuState"},
      {"update_project", "{}", "engine"},
      {"update_library", "{}", "engine"},
      {"update_media_pool", "{}", "engine"},
      {"update_timelines", "{}", "engine"},
      {"update_node_graphs", "{}", "engine"},
      {"update_video_track_ui_state", "{}", "engine"},
      {"update_audio_track_ui_state", "{}", "engine"},
      {"seek_to", R"({"frame":1.5})", "engine"},
      {"start_playback", "{}", "engine"},
      {"stop_playback", "{}", "engine"},
      {"set_loop_enabled", "{}", "engine"},
      {"set_loop_region", "{}", "engine"},
      {"recompile_node_graph", "{}", "gpuState"},
      {"set_project_size", "{}", "gpuState"},
      {"clear_preview", "{}", "gpuState"},
      {"set_preview_rect", "{}", "gpuState"},
      {"debug_has_clip_texture", "{}", "gpuState"},
      {"preview_seek", "{}", "preview"},
      {"preview_play", "{}", "preview"},
      {"preview_pause", "{}", "preview"},
      {"import_paths", R"({"paths":[]})", nullptr},
      {"generate_thumbnail", R"({"path":"/a"})", nullptr},
  };
  // No state is registered, so each command that needs one must fail on that alone.
  Harness harness;  // nothing registered
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    const Answer a = harness.call(c.cmd, json::parse(c.args));
    // `import_paths` and `generate_thumbnail` need no state and succeed even in an empty registry.
    if (c.state == nullptr) {
      EXPECT_TRUE(a.ok);
      continue;
    }
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(answer_text(a), missing_state_text(c.state, c.cmd));
  }
  // No engine handler ran for any of the rejected commands.
  EXPECT_TRUE(harness.engine_state->served.empty());

  // The second state of update_frame_cache_budget is named once the first one exists.
  harness.registry.manage(std::make_shared<TestGpu>());
  EXPECT_EQ(answer_text(harness.call("update_frame_cache_budget", json::parse(R"({"mb":1})"))),
            missing_state_text("engine", "update_frame_cache_budget"));
}

// Lookup is exact and case-sensitive. Case changes, surrounding spaces, prefixes, a hyphen, one
// extra or altered letter and a namespaced name all miss.
TEST(Dispatcher, NamesMatchExactly) {
  Harness harness;
  harness.register_all_states();
  for (const char* name : {"Seek_To", "seek_to ", " seek_to", "seek", "", "SEEK_TO", "seek-to",
                           "update_video_track_ui_statE", "wait_for_backend_readyy", "plugin:dialog|open"}) {
    SCOPED_TRACE(name);
    bool handled = true;
    // `handled` starts true so that the check below shows `send` itself set it to false.
    auto box = harness.send(name, json::object(), &handled);
    EXPECT_FALSE(handled);
    // An unknown name is rejected synchronously, and the box holds its single answer before `send`
    // returns.
    ASSERT_EQ(box->count(), 1u);  // answered at once
    EXPECT_EQ(answer_text(box->wait()), command_not_found_text(name));
  }
  // `find_command` and `command_name` must be inverse for every id.
  for (int i = 0; i < command_count; ++i) {
    const auto id = static_cast<CommandId>(i);
    EXPECT_EQ(find_command(command_name(id)), id);
  }
}

// Each command is sent with a bytes payload. `handled` is true even when that payload leads to a
// rejection, because it reflects only that the name is known. The answering thread shows whether
// the command ran on the caller's thread.
TEST(Dispatcher, MainThreadCommandsAnswerBeforeDispatchReturns) {
  Harness harness;
  harness.register_all_states();
  for (int i = 0; i < command_count; ++i) {
    const auto id = static_cast<CommandId>(i);
    const std::string name(command_name(id));
    SCOPED_TRACE(name);
    bool handled = false;
    auto box = harness.send(name, std::nullopt, &handled);
    EXPECT_TRUE(handled);
    const Answer a = box->wait();
    if (runs_on_main_thread(id)) {
      EXPECT_EQ(a.thread, std::this_thread::get_id());
    } else {
      EXPECT_NE(a.thread, std::this_thread::get_id());
    }
  }
  int on_main = 0;
  // Exactly five command ids run on the main thread; this count changes when one is added or
  // moved.
  for (int i = 0; i < command_count; ++i) on_main += runs_on_main_thread(static_cast<CommandId>(i)) ? 1 : 0;
  EXPECT_EQ(on_main, 5);
}

// Each handler kind turns a thrown exception into its own text. `import_paths` reports a panic,
// `recompile_node_graph` reports a diagnostics array whose `nodeId` is null, and `seek_to` and the
// synchronous `clear_preview` report "task did not complete".
TEST(Dispatcher, HandlerFailureAnswersTheTaskFailureText) {
  auto handlers = recording_handlers();
  // The unreachable `co_return` makes the lambda a coroutine, which it must be to return
  // `asio::awaitable`; the throw then surfaces when the awaitable is run.
  handlers.import_paths = [](model::ImportPathsArgs) -> asio::awaitable<CommandOutcome> {
    throw std::runtime_error("probe exploded");
    co_return CommandOutcome::null();
  };
  handlers.recompile_node_graph = [](TestHandlers::Gpu, model::RecompileNodeGraphArgs) -> asio::awaitable<CommandOutcome> {
    throw std::runtime_error("lost device");
    co_return CommandOutcome::null();
  };
  handlers.seek_to = [](TestHandlers::Engine, model::SeekToArgs) -> asio::awaitable<CommandOutcome> {
    throw std::runtime_error("oops");
    co_return CommandOutcome::null();
  };
  // `clear_preview`'s handler is a plain function returning `CommandOutcome`, so a synchronous
  // handler's exception is covered too.
  handlers.clear_preview = [](TestHandlers::Gpu) -> CommandOutcome { throw std::runtime_error("no surface"); };
  Harness harness(std::move(handlers));
  harness.register_all_states();

  EXPECT_EQ(answer_text(harness.call("import_paths", json::parse(R"({"paths":[]})"))),
            "import_paths task panicked: probe exploded");
  EXPECT_EQ(harness.call("recompile_node_graph", json::parse(R"({"graph":{"id":"g","name":"G","nodes":[],"edges":[]}})"))
                .value,
            json::parse(R"([{"nodeId":null,"message":"compile task did not complete: lost device"}])"));
  EXPECT_EQ(answer_text(harness.call("seek_to", json::parse(R"({"frame":1})"))), "seek_to task did not complete: oops");
  EXPECT_EQ(answer_text(harness.call("clear_preview", json::object())),
            "clear_preview task did not complete: no surface");
  // The failed seek gave its place up: the engine lock still serves.
  EXPECT_TRUE(harness.call("start_playback", json::object()).ok);
}

// A Reply destroyed without answering rejects with its command's failure text. The wording is per
// command: `generate_thumbnail` says "thumbnail task panicked", both preview commands say "preview
// background task panicked", and `recompile_node_graph` answers an array.
TEST(Reply, DroppedUnansweredRejectsWithTheCommandsTaskFailureText) {
  struct DropCase {
    CommandId id;
    json expected;
  };
  const std::string why = "the task ended without answering";
  const std::vector<DropCase> cases = {
      {CommandId::import_paths, "import_paths task panicked: " + why},
      {CommandId::generate_thumbnail, "thumbnail task panicked: " + why},
      {CommandId::preview_seek, "preview background task panicked: " + why},
      {CommandId::preview_play, "preview background task panicked: " + why},
      {CommandId::recompile_node_graph,
       json::array({{{"nodeId", nullptr}, {"message", "compile task did not complete: " + why}}})},
      {CommandId::update_timelines, "update_timelines task did not complete: " + why},
      {CommandId::wait_for_backend_ready, "wait_for_backend_ready task did not complete: " + why},
  };
  for (const auto& c : cases) {
    auto box = std::make_shared<AnswerBox>();
    { Reply reply(c.id, std::make_unique<BoxResponder>(box)); }
    // The drop answered exactly once.
    ASSERT_EQ(box->count(), 1u);
    EXPECT_FALSE(box->wait().ok);
    EXPECT_EQ(box->wait().value, c.expected);
  }
  // Answered once: later answers and the drop are ignored.
  auto box = std::make_shared<AnswerBox>();
  {
    // The first `send` is the answer, and the second `send`, the `fail` and the destructor each
    // leave it alone, as the count of one and the ok flag below show.
    Reply reply(CommandId::seek_to, std::make_unique<BoxResponder>(box));
    reply.send(CommandOutcome::null());
    reply.send(CommandOutcome::reject("late"));
    reply.fail("later");
  }
  ASSERT_EQ(box->count(), 1u);
  EXPECT_TRUE(box->wait().ok);
}

}  // namespace
}  // namespace velto::testing
