// velto-headless with the real GPU start-up: once ready, the main-thread GPU commands take their
// arguments with the contract's texts, and their answers are the bare JSON results.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "headless_session.h"
#include "software_vulkan.h"

namespace velto::testing {
namespace {

using nlohmann::json;

// Builds the error text the host gives for a bad argument: the key, the command, then the parser's
// message. For example, invalid("width", "set_project_size", "m") gives "invalid args `width` for
// command `set_project_size`: m".
std::string invalid(const std::string& key, const std::string& cmd, const std::string& message) {
  return "invalid args `" + key + "` for command `" + cmd + "`: " + message;
}

TEST(HeadlessGpuTexts, ArgumentsAndAnswersOnceReady) {
  ASSERT_TRUE(use_software_vulkan());

  // Each case holds its arguments as raw JSON text, so a malformed type reaches the host as
  // written. The expected answer omits the id because the loop below assigns ids in order.
  struct Case {
    const char* cmd;
    const char* args;
    json answer;  // {"ok": …} or {"err": …}, without the id
  };
  // Wrong types, missing keys and out-of-range numbers are each checked against the exact message.
  // clear_preview with an array instead of an object still answers ok.
  const std::vector<Case> cases = {
      {"debug_has_clip_texture", R"({"clipId":"never-drawn"})", {{"ok", false}}},
      {"debug_has_clip_texture", R"({"clipId":3})",
       {{"err", invalid("clipId", "debug_has_clip_texture", "invalid type: integer `3`, expected a string")}}},
      {"set_project_size", R"({"width":1280})",
       {{"err", invalid("height", "set_project_size", "command set_project_size missing required key height")}}},
      {"set_project_size", R"({"width":-1,"height":720})",
       {{"err", invalid("width", "set_project_size", "invalid value: integer `-1`, expected u32")}}},
      {"set_project_size", R"({"width":1280,"height":2.0})",
       {{"err", invalid("height", "set_project_size", "invalid type: floating point `2.0`, expected u32")}}},
      {"set_preview_rect", R"({"x":0,"y":0,"width":"1","height":1})",
       {{"err", invalid("width", "set_preview_rect", R"(invalid type: string "1", expected f32)")}}},
      {"clear_preview", "[]", {{"ok", nullptr}}},
      {"recompile_node_graph", R"({"graph":5})",
       {{"err", invalid("graph", "recompile_node_graph", "invalid type: integer `5`, expected struct NodeGraph")}}},
      {"recompile_node_graph", "{}",
       {{"err", invalid("graph", "recompile_node_graph", "command recompile_node_graph missing required key graph")}}},
  };

  HeadlessSession host(VELTO_HEADLESS_PATH, {"--backend=real", "--linger", "0"});
  ASSERT_EQ(host.request("wait_for_backend_ready"), (json{{"id", 1}, {"ok", nullptr}}));
  // Ids start at 2 because wait_for_backend_ready was request 1. Each later request takes the next
  // id, so adding, removing or reordering a request shifts every expected id that follows.
  int id = 2;
  for (const auto& c : cases) {
    // Names the command and its arguments in any failure report, since several cases share a
    // command.
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args);
    json expected = c.answer;
    expected["id"] = id++;
    // EXPECT rather than ASSERT, so one wrong answer still lets the remaining cases run and
    // report.
    EXPECT_EQ(host.request(c.cmd, json::parse(c.args)), expected);
  }
  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace velto::testing
