// velto-headless driven as a process, with the requests of the command contract.

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "main/command_texts.h"
#include "process_runner.h"

namespace velto::testing {
namespace {

using nlohmann::json;

// json::parse throws on a line that is not JSON, so every output line of the host must be JSON.
std::vector<json> lines_of(const std::string& out) {
  std::vector<json> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) lines.push_back(json::parse(line));
  return lines;
}

// Each request becomes one input line; run_process writes all of it and reads the output to the
// end.
ProcessResult headless(const std::vector<std::string>& args, const std::vector<std::string>& requests) {
  std::string input;
  for (const auto& r : requests) input += r + "\n";
  return run_process(VELTO_HEADLESS_PATH, args, input);
}

TEST(Headless, AnswersTheContractsTextsWithoutABackend) {
  const auto result = headless(
      {"--backend=none", "--linger", "100"},
      {
          R"({"id":1,"cmd":"seek_to","args":{}})",
          R"({"id":2,"cmd":"import_paths","args":{}})",
          R"({"id":3,"cmd":"Seek_To","args":{}})",
          R"({"id":"four","cmd":"import_paths","bytes":true})",
          R"({"id":{"n":5},"cmd":"update_frame_cache_budget","args":{"mb":"x"}})",
          R"({"id":6,"cmd":"set_preview_rect","args":{"x":0,"y":0,"width":1,"height":1}})",
          R"({"id":7,"cmd":"generate_thumbnail","args":{"atSeconds":1}})",
          R"({"id":8,"cmd":"seek_to "})",
          "this is not json",
          "",
          R"({"id":9,"cmd":"wait_for_backend_ready","args":{}})",  // never ready: no line
      });
  // The process exits with code 0 after its linger even though the wait request was never
  // answered.
  EXPECT_EQ(result.exit_code, 0);
  std::map<std::string, json> by_id;
  for (const json& line : lines_of(result.out)) {
    ASSERT_TRUE(line.contains("id")) << line.dump();
    ASSERT_TRUE(line.contains("err")) << line.dump();
    EXPECT_EQ(line.size(), 2u) << line.dump();
    // Answers are keyed by the dumped id, so the string id four becomes the key with its quotes
    // and the object id becomes its compact JSON text.
    by_id[line["id"].dump()] = line["err"];
  }
  // Ids 3 and 8 show that command names are matched exactly, with no case folding or trimming. Ids
  // 1, 5 and 6 name the state their command needs, which a run with no backend lacks.
  const std::map<std::string, json> expected = {
      {"1", missing_state_text("engine", "seek_to")},
      {"2", "invalid args `paths` for command `import_paths`: command import_paths missing required key paths"},
      {"3", command_not_found_text("Seek_To")},
      {R"("four")", "invalid args `paths` for command `import_paths`: command import_paths expected a value for "
                    "key paths but the IPC call used a bytes payload"},
      {R"({"n":5})", missing_state_text("gpuState", "update_frame_cache_budget")},
      {"6", missing_state_text("gpuState", "set_preview_rect")},
      {"7", "invalid args `path` for command `generate_thumbnail`: command generate_thumbnail missing required key path"},
      {"8", command_not_found_text("seek_to ")},
  };
  for (const auto& [id, text] : expected) {
    ASSERT_TRUE(by_id.count(id)) << "no answer for id " << id;
    EXPECT_EQ(by_id[id], text) << "id " << id;
  }
  // A line that is not JSON has no readable id, so its answer carries null.
  ASSERT_TRUE(by_id.count("null"));  // the line that is not JSON
  EXPECT_EQ(by_id["null"].get<std::string>().rfind("invalid request: ", 0), 0u);
  EXPECT_EQ(by_id.size(), expected.size() + 1);  // nothing for the pending wait
}

TEST(Headless, AnswersInOrderOfArrivalForMainThreadCommands) {
  // Main-thread commands answer before the next line is read, so their lines keep input order.
  std::vector<std::string> requests;
  for (int i = 0; i < 20; ++i) {
    requests.push_back(R"({"id":)" + std::to_string(i) + R"(,"cmd":"clear_preview","args":{}})");
  }
  // With --linger=0 the output must still hold all 20 answers, because each was written before the
  // next line was read.
  const auto result = headless({"--linger=0"}, requests);
  EXPECT_EQ(result.exit_code, 0);
  const auto lines = lines_of(result.out);
  ASSERT_EQ(lines.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)]["id"], i);
}

TEST(Headless, RejectsBadOptions) {
  // An unknown backend, a linger that is not a number, a linger with no value, an unknown flag and
  // a frames folder under /proc each end the process with exit code 2, with no requests sent.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--backend=gpu"}, {"--linger", "soon"}, {"--linger"}, {"--fast"}, {"--frames=/proc/velto-frames"}}) {
    EXPECT_EQ(headless(args, {}).exit_code, 2) << args[0];
  }
}

}  // namespace
}  // namespace velto::testing
