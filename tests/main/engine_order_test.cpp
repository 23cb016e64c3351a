// Engine commands are served in the order they were sent, however long their arguments take to
// read: the place in line is taken when the request arrives.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dispatcher_harness.h"

namespace velto::testing {
namespace {

using nlohmann::json;

// Builds `update_project` arguments with every project field present, so only the name differs
// between pushes and each push's size is set by the name alone.
json project_push(const std::string& name) {
  json project = {{"id", "p"},         {"name", name},       {"fps", 30},
                  {"width", 1920},     {"height", 1080},     {"bitdepth", 8},
                  {"samplerate", 48000}, {"createdAt", "t0"}, {"updatedAt", "t1"}};
  return {{"project", project}};
}

// Each name starts with its index, and odd pushes add "|" and 100000 padding characters. A push
// whose argument read is slow would fall behind its successor if places were taken only after
// reading.
TEST(EngineOrder, AlternatingSmallAndThousandfoldLargerPushesAreServedInOrder) {
  Harness harness;
  harness.register_all_states();
  const std::string padding(100'000, 'x');
  std::vector<std::shared_ptr<AnswerBox>> boxes;
  std::vector<std::string> expected;
  for (int i = 0; i < 200; ++i) {
    // Even pushes are ~100 bytes, odd ones ~100 kB.
    const std::string name = std::to_string(i) + (i % 2 == 1 ? "|" + padding : "");
    boxes.push_back(harness.send("update_project", project_push(name)));
    expected.push_back("update_project " + name);
  }
  for (auto& box : boxes) EXPECT_TRUE(box->wait().ok);
  ASSERT_EQ(harness.engine_state->served.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // 24 characters cover "update_project " (15) plus the index and the "|" of every index below
    // 200 (for example "update_project 199|xxxxx"), so each position is told apart without
    // comparing the padding.
    EXPECT_EQ(harness.engine_state->served[i].substr(0, 24), expected[i].substr(0, 24)) << "position " << i;
  }
}

// The pattern is `i % 3`: 0 is a valid seek, 1 is a seek rejected for its string frame, and 2 is a
// budget update. Of 60 sends that gives 20 of each. The served list must hold the 40 accepted ones
// in send order, with no rejected seek in it or holding up a later command.
TEST(EngineOrder, RejectedCommandsGiveTheirPlaceUp) {
  Harness harness;
  harness.register_all_states();
  std::vector<std::shared_ptr<AnswerBox>> boxes;
  std::vector<std::string> expected;
  for (int i = 0; i < 60; ++i) {
    switch (i % 3) {
      case 0:
        boxes.push_back(harness.send("seek_to", json{{"frame", i}}));
        expected.push_back("seek_to " + std::to_string(i));
        break;
      case 1:
        boxes.push_back(harness.send("seek_to", json{{"frame", "bad"}}));  // rejected
        break;
      default:
        boxes.push_back(harness.send("update_frame_cache_budget", json{{"mb", i}}));
        expected.push_back("update_frame_cache_budget " + std::to_string(i));
        break;
    }
  }
  int rejected = 0;
  for (auto& box : boxes) rejected += box->wait().ok ? 0 : 1;
  // Only the 20 string-frame seeks are rejected.
  EXPECT_EQ(rejected, 20);
  EXPECT_EQ(harness.engine_state->served, expected);
}

}  // namespace
}  // namespace velto::testing
