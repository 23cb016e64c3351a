// velto-headless without a backend: each request line against the exact output line it answers,
// byte for byte (the id echoed as written, the texts of the command contract).

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/request_limits.h"
#include "process_runner.h"

namespace velto::testing {
namespace {

// Splits the output into lines and sorts them. Both sides are compared sorted, so the test ignores
// the order in which answers are written. A last line without a trailing newline still counts.
std::vector<std::string> sorted_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

struct LineCase {
  std::string request;
  // An empty answer makes the case add nothing to the expected lines. Any output line for that
  // request therefore fails the comparison.
  std::string answer;  // empty: the request gets no line
};

// The id is pasted as raw text and is not re-serialised, so err("1e2", …) keeps "1e2" and
// err("-0", …) keeps "-0". `text` must already be a quoted JSON string.
std::string err(const std::string& id, const std::string& text) { return R"({"id":)" + id + R"(,"err":)" + text + "}"; }

const std::string kPathsBytes =
    R"("invalid args `paths` for command `import_paths`: command import_paths expected a value for key paths but the IPC call used a bytes payload")";
const std::string kPathsMissing =
    R"("invalid args `paths` for command `import_paths`: command import_paths missing required key paths")";
const std::string kPathMissing =
    R"("invalid args `path` for command `generate_thumbnail`: command generate_thumbnail missing required key path")";

TEST(HeadlessLines, RequestLineToAnswerLine) {
  // Without a backend, commands that need state answer that the state is not registered. The
  // command-free cases check id echoing, exact name matching and JSON argument errors.
  const std::vector<LineCase> cases = {
      // Ids come back exactly as written.
      {R"({"id":1e2,"cmd":"seek"})", err("1e2", R"("command seek not found")")},
      {R"({"id":-0,"cmd":"seek"})", err("-0", R"("command seek not found")")},
      {R"({"id":18446744073709551616,"cmd":"seek"})", err("18446744073709551616", R"("command seek not found")")},
      {R"({"id":{"b":1,"a":[1, 2]},"cmd":"seek"})", err(R"({"b":1,"a":[1, 2]})", R"("command seek not found")")},
      {R"({"id":"\u00e9\"}","cmd":"seek"})", err(R"("\u00e9\"}")", R"("command seek not found")")},
      {R"({"cmd":"seek", "\u0069d" : "x" })", err(R"("x")", R"("command seek not found")")},
      {R"({"args":{"id":5},"id":[6, {"id":7}],"cmd":"seek"})", err(R"([6, {"id":7}])", R"("command seek not found")")},
      {R"({"cmd":"seek"})", err("null", R"("command seek not found")")},
      // Names match exactly.
      {R"({"id":10,"cmd":"Seek_To","args":{}})", err("10", R"("command Seek_To not found")")},
      {R"({"id":11,"cmd":"seek_to ","args":{}})", err("11", R"("command seek_to  not found")")},
      {R"({"id":12,"cmd":"update_video_track_ui_statE","args":{}})",
       err("12", R"("command update_video_track_ui_statE not found")")},
      // State arguments come before any JSON argument.
      {R"({"id":20,"cmd":"seek_to","args":{"frame":1.5}})",
       err("20", R"("state `engine` needed by command `seek_to` is not registered yet")")},
      {R"({"id":21,"cmd":"update_frame_cache_budget","args":{"mb":-1}})",
       err("21", R"("state `gpuState` needed by command `update_frame_cache_budget` is not registered yet")")},
      {R"({"id":22,"cmd":"recompile_node_graph","bytes":true})",
       err("22", R"("state `gpuState` needed by command `recompile_node_graph` is not registered yet")")},
      {R"({"id":23,"cmd":"preview_pause","args":{}})",
       err("23", R"("state `preview` needed by command `preview_pause` is not registered yet")")},
      {R"({"id":24,"cmd":"set_project_size","args":{"width":1}})",
       err("24", R"("state `gpuState` needed by command `set_project_size` is not registered yet")")},
      // JSON arguments of the commands without state.
      {R"({"id":30,"cmd":"import_paths","args":{}})", err("30", kPathsMissing)},
      {R"({"id":31,"cmd":"import_paths"})", err("31", kPathsMissing)},
      {R"({"id":32,"cmd":"import_paths","args":[["/a"]]})", err("32", kPathsMissing)},
      {R"({"id":33,"cmd":"import_paths","bytes":true,"args":{"paths":[]}})", err("33", kPathsBytes)},
      {R"({"id":34,"cmd":"import_paths","args":{"paths":["/a",1]}})",
       err("34", R"("invalid args `paths` for command `import_paths`: invalid type: integer `1`, expected a string")")},
      {R"({"id":35,"cmd":"generate_thumbnail","args":{"atSeconds":"x"}})", err("35", kPathMissing)},
      {R"({"id":36,"cmd":"generate_thumbnail","args":{"path":"/a","atSeconds":null,"durationSeconds":"2"}})",
       err("36",
           R"("invalid args `durationSeconds` for command `generate_thumbnail`: invalid type: string \"2\", expected f64")")},
      // A line that is no request: answered with a null id (unless it carried one).
      {R"({"id":40})", err("40", R"("invalid request: \"cmd\" must be a string")")},
      {R"([1,2])", err("null", R"("invalid request: expected a JSON object")")},
      // Never ready without a backend: no line.
      {R"({"id":50,"cmd":"wait_for_backend_ready","args":{}})", ""},
  };
  std::string input;
  std::vector<std::string> expected;
  // All requests go into one input, one per line. Only cases with a non-empty answer add an
  // expected line, so the output must hold exactly that many lines.
  for (const auto& c : cases) {
    input += c.request + "\n";
    if (!c.answer.empty()) expected.push_back(c.answer);
  }
  // Sorted to match sorted_lines, so the check does not depend on output order.
  std::sort(expected.begin(), expected.end());
  // The whole input is fed to one process. Every case must leave it able to answer the next line.
  const auto result = run_process(VELTO_HEADLESS_PATH, {"--backend=none", "--linger", "100"}, input);
  // No malformed or unknown request may make the host exit with an error.
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(sorted_lines(result.out), expected);
}

// A line above the request limit is refused before it is parsed (never buffered whole); the lines
// around it are answered as usual.
TEST(HeadlessLines, LineAboveTheLimitIsRefused) {
  std::string input = R"({"id":1,"cmd":"seek"})" "\n";
  // The path string is padded with kMaxRequestBytes characters. The JSON around the padding then
  // pushes the line past the limit, whatever value the limit has.
  input += R"({"id":2,"cmd":"import_paths","args":{"paths":[")";
  input.append(kMaxRequestBytes, 'x');
  input += R"("]}})" "\n";
  // A valid line after the oversized one shows that reading resumes at the next newline.
  input += R"({"id":3,"cmd":"seek"})" "\n";
  const auto result = run_process(VELTO_HEADLESS_PATH, {"--backend=none", "--linger", "100"}, input);
  EXPECT_EQ(result.exit_code, 0);
  // The refused line is never parsed, so its id 2 is never read and the answer carries a null id.
  const std::string refused = err("null", "\"invalid request: " + request_too_large_text() + "\"");
  // Pins the refusal text to the limit of 33554432 bytes, which is 32 × 1024 × 1024.
  EXPECT_EQ(refused, R"({"id":null,"err":"invalid request: request larger than 33554432 bytes"})");
  // Exactly three lines are expected, so no answer with id 2 may appear and no second answer for
  // the long line.
  EXPECT_EQ(sorted_lines(result.out), (std::vector<std::string>{err("1", R"("command seek not found")"),
                                                                err("3", R"("command seek not found")"),
                                                                refused}));
}

}  // namespace
}  // namespace velto::testing
