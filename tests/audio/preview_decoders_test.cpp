// The preview's recently used decoders: the limit, the order of use, a path stored twice, and an
// entry in use that outlives the limit until it is free.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rework/preview/recent_decoders.h"

namespace velto::preview {
namespace {

using Recent = RecentDecoders<std::string>;

std::vector<std::string> names(const std::vector<Recent::Handle>& handles) {
  std::vector<std::string> out;
  for (const auto& h : handles) out.push_back(*h);
  return out;
}

TEST(RecentDecoders, KeepsTheMostRecentlyUsedUpToTheLimit) {
  struct Step {
    std::string find;   // looked up first, when not empty
    std::string store;  // then stored, when not empty
    std::vector<std::string> released;
  };
  const std::vector<Step> steps = {
      {"", "a", {}},
      {"", "b", {}},
      {"", "c", {"a"}},     // the oldest goes
      {"b", "", {}},        // b is now the most recent
      {"", "d", {"c"}},     // so c goes, not b
      {"", "b", {"b'"}},    // stored again: the entry there wins, the new one is released
      {"", "e", {"d"}},
  };
  Recent recent(2);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    if (!s.find.empty()) {
      EXPECT_NE(recent.find(s.find), nullptr) << i;
    }
    if (s.store.empty()) continue;
    const bool again = recent.find(s.store) != nullptr;
    auto stored = recent.store(s.store, std::make_shared<std::string>(again ? s.store + "'" : s.store));
    EXPECT_EQ(*stored.value, s.store) << i;
    EXPECT_EQ(names(stored.released), s.released) << i;
    EXPECT_LE(recent.size(), 2U) << i;
  }
  EXPECT_EQ(recent.find("a"), nullptr);
  EXPECT_NE(recent.find("e"), nullptr);
}

TEST(RecentDecoders, AnEntryInUseStaysUntilItIsFree) {
  Recent recent(1);
  Recent::Handle held = recent.store("a", std::make_shared<std::string>("a")).value;
  auto stored = recent.store("b", std::make_shared<std::string>("b"));
  EXPECT_TRUE(stored.released.empty());  // a is still held: kept over the limit
  EXPECT_EQ(recent.size(), 2U);
  stored = {};
  held.reset();
  stored = recent.store("c", std::make_shared<std::string>("c"));
  EXPECT_EQ(names(stored.released), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(recent.size(), 1U);
}

}  // namespace
}  // namespace velto::preview
