// The whole rejection text of each argument reader's refusals, word for word: the reader's message
// names the value found and the type expected. Also the edge values each reader still accepts.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dispatcher_harness.h"

namespace velto::testing {
namespace {

using nlohmann::json;

struct TextCase {
  const char* cmd;
  const char* args;
  bool ok;
  std::string expected;  // the handler's description, or the message after the invalid-args frame
};

std::string frame_of(const TextCase& c, const std::string& key) {
  return "invalid args `" + key + "` for command `" + c.cmd + "`: " + c.expected;
}

TEST(ArgumentTexts, ReaderMessagesAndEdgeValues) {
  struct Keyed {
    const char* key;  // the argument that fails; nullptr for an accepted request
    TextCase c;
  };
  const std::vector<Keyed> cases = {
      // int64 frame: whole integers across the signed range; fractions and exponents are refused.
      {nullptr, {"seek_to", R"({"frame":9223372036854775807})", true, "seek_to 9223372036854775807"}},
      {nullptr, {"seek_to", R"({"frame":-1})", true, "seek_to -1"}},
      {"frame", {"seek_to", R"({"frame":1.5})", false, "invalid type: floating point `1.5`, expected i64"}},
      {"frame", {"seek_to", R"({"frame":2.0})", false, "invalid type: floating point `2.0`, expected i64"}},
      {"frame", {"seek_to", R"({"frame":1e3})", false, "invalid type: floating point `1000.0`, expected i64"}},
      {"frame", {"seek_to", R"({"frame":9223372036854775808})", false,
                 "invalid value: integer `9223372036854775808`, expected i64"}},
      {"frame", {"seek_to", R"({"frame":"10"})", false, R"(invalid type: string "10", expected i64)"}},
      {"frame", {"seek_to", R"({"frame":null})", false, "invalid type: null, expected i64"}},
      // uint32: 0 to 4294967295; negative or too large is an invalid value, 2.0 and 1e3 an invalid type.
      {nullptr, {"set_project_size", R"({"width":4294967295,"height":0})", true, "set_project_size 4294967295x0"}},
      {"width", {"set_project_size", R"({"width":-1,"height":720})", false, "invalid value: integer `-1`, expected u32"}},
      {"width", {"set_project_size", R"({"width":4294967296,"height":720})", false,
                 "invalid value: integer `4294967296`, expected u32"}},
      {"width", {"set_project_size", R"({"width":2.5,"height":720})", false,
                 "invalid type: floating point `2.5`, expected u32"}},
      {"width", {"set_project_size", R"({"width":2.0,"height":720})", false,
                 "invalid type: floating point `2.0`, expected u32"}},
      {"width", {"set_project_size", R"({"width":1e3,"height":720})", false,
                 "invalid type: floating point `1000.0`, expected u32"}},
      {"height", {"set_project_size", R"({"width":5,"height":null})", false, "invalid type: null, expected u32"}},
      {"mb", {"update_frame_cache_budget", R"({"mb":-1})", false, "invalid value: integer `-1`, expected u32"}},
      {"mb", {"update_frame_cache_budget", R"({"mb":1024.0})", false,
              "invalid type: floating point `1024.0`, expected u32"}},
      // float32 and float64 take every number; other kinds are an invalid type.
      {nullptr, {"set_preview_rect", R"({"x":0.5,"y":-0.0,"width":3e2,"height":4})", true, "set_preview_rect 0.5 -0 300 4"}},
      {"x", {"set_preview_rect", R"({"x":true,"y":2,"width":3,"height":4})", false,
             "invalid type: boolean `true`, expected f32"}},
      {"seconds", {"preview_seek", R"({"path":"/a","seconds":null})", false, "invalid type: null, expected f64"}},
      {"atSeconds", {"generate_thumbnail", R"({"path":"/a","atSeconds":{}})", false, "invalid type: map, expected f64"}},
      // text, bool and text lists.
      {"path", {"preview_seek", R"({"path":null,"seconds":1})", false, "invalid type: null, expected a string"}},
      {"clipId", {"debug_has_clip_texture", R"({"clipId":null})", false, "invalid type: null, expected a string"}},
      {"enabled", {"set_loop_enabled", R"({"enabled":"true"})", false, R"(invalid type: string "true", expected a boolean)"}},
      {"paths", {"import_paths", R"({"paths":null})", false, "invalid type: null, expected a sequence"}},
      {"paths", {"import_paths", R"({"paths":{}})", false, "invalid type: map, expected a sequence"}},
      // records.
      {"region", {"set_loop_region", R"({"region":{}})", false, "missing field `inFrame`"}},
      {"region", {"set_loop_region", R"({"region":{"inFrame":1,"outFrame":2.5}})", false,
                  "invalid type: floating point `2.5`, expected i64"}},
      {"states", {"update_video_track_ui_state", R"({"states":{"t":{"visible":true}}})", false, "missing field `solo`"}},
      {"graph", {"recompile_node_graph", R"({"graph":null})", false, "invalid type: null, expected struct NodeGraph"}},
      {"project", {"update_project", R"({"project":{}})", false, "missing field `id`"}},
  };
  Harness harness;
  harness.register_all_states();
  for (const auto& [key, c] : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args);
    const Answer a = harness.call(c.cmd, json::parse(c.args));
    EXPECT_EQ(a.ok, c.ok);
    ASSERT_TRUE(a.value.is_string()) << a.value.dump();
    EXPECT_EQ(a.value.get<std::string>(), key ? frame_of(c, key) : c.expected);
  }
  // Only the accepted requests reached the engine.
  EXPECT_EQ(harness.engine_state->served.size(), 2u);
}

}  // namespace
}  // namespace velto::testing
