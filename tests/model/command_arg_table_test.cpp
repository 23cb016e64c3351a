// The argument keys of all 24 commands, written out here independently of the table in
// command_args.h, and every argument reader run against them: a typo in a command name or a key,
// a wrong order or a wrong requiredness shows up as a rejection text that differs.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_test_support.h"
#include "model/command_args.h"

namespace velto::model {
namespace {

using testing::parse;

// Required defaults to true, so the table marks only optional keys, with false.
struct Key {
  std::string name;
  bool required = true;
};

// A command with no arguments has an empty key list.
struct Command {
  std::string name;
  std::vector<Key> keys;  // in the order the command reads them
};

// A function-local static, built once on first call and shared by both tests.
const std::vector<Command>& commands() {
  // Five commands here take no arguments, leaving 19 that need a reader.
  static const std::vector<Command> table{
      {"update_frame_cache_budget", {{"mb"}}},
      {"import_paths", {{"paths"}}},
      {"generate_thumbnail", {{"path"}, {"atSeconds", false}, {"durationSeconds", false}}},
      {"update_project", {{"project"}}},
      {"update_library", {{"library"}}},
      {"update_media_pool", {{"mediaPool"}}},
      {"update_node_graphs", {{"nodeGraphs"}}},
      {"update_timelines", {{"timelines"}}},
      {"update_video_track_ui_state", {{"states"}}},
      {"update_audio_track_ui_state", {{"states"}}},
      {"seek_to", {{"frame"}}},
      {"start_playback", {}},
      {"stop_playback", {}},
      {"set_loop_enabled", {{"enabled"}}},
      {"set_loop_region", {{"region", false}}},
      {"preview_seek", {{"path"}, {"seconds"}}},
      {"preview_play", {{"path"}, {"startSeconds"}, {"endSeconds"}}},
      {"wait_for_backend_ready", {}},
      {"recompile_node_graph", {{"graph"}}},
      {"set_project_size", {{"width"}, {"height"}}},
      {"preview_pause", {}},
      {"clear_preview", {}},
      {"set_preview_rect", {{"x"}, {"y"}, {"width"}, {"height"}}},
      {"debug_has_clip_texture", {{"clipId"}}},
  };
  return table;
}

TEST(CommandArgTable, EveryCommandWithItsKeysInOrder) {
  // The two lists are compared by size first because the loop below only checks that each name
  // here exists in kCommandSignatures, not the reverse.
  ASSERT_EQ(kCommandSignatures.size(), commands().size());
  for (const Command& command : commands()) {
    const CommandSignature* signature = find_command_signature(command.name);
    // ASSERT stops this test before a null signature would be dereferenced.
    ASSERT_NE(signature, nullptr) << command.name;
    // The lengths must match before keys()[i] is indexed, so the index stays in range.
    ASSERT_EQ(signature->keys().size(), command.keys.size()) << command.name;
    for (std::size_t i = 0; i < command.keys.size(); ++i) {
      EXPECT_EQ(signature->keys()[i].key, command.keys[i].name) << command.name;
      EXPECT_EQ(signature->keys()[i].required, command.keys[i].required) << command.name << " " << command.keys[i].name;
    }
  }
}

// Runs a reader; "ok" or the rejection text.
using ReadArgs = std::function<std::string(const CommandPayload&)>;
// Wraps each reader, whatever its result type, into one ReadArgs so all of them fit in one array.
template <class Read>
ReadArgs run(Read read) {
  // The reader is captured by value because the returned function outlives this call.
  return [read](const CommandPayload& payload) {
    const auto result = read(payload);
    return result.ok() ? std::string("ok") : result.error();
  };
}

TEST(CommandArgTable, EachReaderLooksUpItsOwnKeys) {
  const struct {
    std::string command;
    ReadArgs read;
    // Holds every argument, so the full read gives "ok" and removing a single key shows that key's
    // effect alone.
    std::string payload;  // every argument present and valid
  } readers[] = {
      {"update_frame_cache_budget", run(read_update_frame_cache_budget_args), R"({"mb":512})"},
      {"import_paths", run(read_import_paths_args), R"({"paths":["a.mp4"]})"},
      {"generate_thumbnail", run(read_generate_thumbnail_args),
       R"({"path":"a.mp4","atSeconds":1,"durationSeconds":2})"},
      {"update_project", run(read_update_project_args), R"({"project":["p","n",30,1920,1080,24,44.1,"",""]})"},
      {"update_library", run(read_update_library_args), R"({"library":{"clips":[]}})"},
      {"update_media_pool", run(read_update_media_pool_args), R"({"mediaPool":{"assets":[]}})"},
      {"update_node_graphs", run(read_update_node_graphs_args), R"({"nodeGraphs":[]})"},
      {"update_timelines", run(read_update_timelines_args), R"({"timelines":[]})"},
      {"update_video_track_ui_state", run(read_update_video_track_ui_state_args),
       R"({"states":{"v":{"visible":true,"solo":false}}})"},
      {"update_audio_track_ui_state", run(read_update_audio_track_ui_state_args),
       R"({"states":{"a":{"muted":true,"solo":false}}})"},
      {"seek_to", run(read_seek_to_args), R"({"frame":-3})"},
      {"set_loop_enabled", run(read_set_loop_enabled_args), R"({"enabled":false})"},
      {"set_loop_region", run(read_set_loop_region_args), R"({"region":[10,20]})"},
      {"preview_seek", run(read_preview_seek_args), R"({"path":"a.mp4","seconds":1.5})"},
      {"preview_play", run(read_preview_play_args), R"({"path":"a.mp4","startSeconds":0,"endSeconds":2})"},
      {"recompile_node_graph", run(read_recompile_node_graph_args), R"({"graph":["g","n",[],[]]})"},
      {"set_project_size", run(read_set_project_size_args), R"({"width":1280,"height":720})"},
      {"set_preview_rect", run(read_set_preview_rect_args), R"({"x":0,"y":0,"width":640.5,"height":360})"},
      {"debug_has_clip_texture", run(read_debug_has_clip_texture_args), R"({"clipId":"c"})"},
  };
  // Counts commands with arguments; with 19 of them, there must be exactly one reader each.
  std::size_t with_arguments = 0;
  for (const Command& command : commands()) with_arguments += command.keys.empty() ? 0 : 1;
  EXPECT_EQ(std::size(readers), with_arguments);

  for (const auto& reader : readers) {
    const Command* command = nullptr;
    for (const Command& each : commands()) {
      // Names are unique in the table, so the last match is the only one.
      if (each.name == reader.command) command = &each;
    }
    ASSERT_NE(command, nullptr) << reader.command;
    // The middle shared by every rejection text; for seek_to the full missing-key text is "invalid
    // args `frame` for command `seek_to`: command seek_to missing required key frame".
    const std::string prefix = "` for command `" + command->name + "`: command " + command->name;

    const auto full = parse(reader.payload);
    // CommandPayload holds the address of full, which stays alive for the whole call.
    EXPECT_EQ(reader.read(CommandPayload{&full}), "ok") << reader.payload;

    // front() has an element because only commands with keys have readers; a bytes payload fails
    // on the first key and never reaches the others.
    const Key& first = command->keys.front();
    EXPECT_EQ(reader.read(CommandPayload{nullptr}),
              "invalid args `" + first.name + prefix + " expected a value for key " + first.name +
                  " but the IPC call used a bytes payload");

    // Without one key: a required one is reported by name, an optional one is none.
    for (const Key& key : command->keys) {
      // A fresh copy each round, so exactly one key is missing at a time.
      auto without = full;
      without.erase(key.name);
      // generate_thumbnail without atSeconds gives "ok"; without path it gives "invalid args
      // `path` for command `generate_thumbnail`: command generate_thumbnail missing required key
      // path".
      const std::string expected =
          key.required ? "invalid args `" + key.name + prefix + " missing required key " + key.name : "ok";
      EXPECT_EQ(reader.read(CommandPayload{&without}), expected) << command->name << " without " << key.name;
    }
  }
}

}  // namespace
}  // namespace velto::model
