// The compiled-pipeline map's bound: least recently used entries go once it is over capacity,
// except those still held outside it (a graph visual's pipeline).

#include "webgpu/compiled_graph_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velto::gpu {
namespace {

std::shared_ptr<const CompiledGraph> pipeline() { return std::make_shared<const CompiledGraph>(); }

std::string key(int i) { return "digest-" + std::to_string(i); }

bool holds(CompiledGraphCache& cache, int i) {
  return cache.find(key(i), [] {}) != nullptr;
}

TEST(CompiledGraphCache, ForgetsTheLeastRecentlyUsedBeyondItsCapacity) {
  CompiledGraphCache cache(3);
  for (int i = 0; i < 3; ++i) cache.insert(key(i), pipeline());
  EXPECT_EQ(cache.size(), 3U);
  EXPECT_TRUE(holds(cache, 0));  // 0 is now the most recently used; 1 the least

  cache.insert(key(3), pipeline());
  EXPECT_EQ(cache.size(), 3U);
  EXPECT_FALSE(holds(cache, 1));
  EXPECT_TRUE(holds(cache, 0));
  EXPECT_TRUE(holds(cache, 2));
  EXPECT_TRUE(holds(cache, 3));

  // A long run of new texts (dragging a ramp stop) never grows it past the bound.
  for (int i = 4; i < 2000; ++i) cache.insert(key(i), pipeline());
  EXPECT_EQ(cache.size(), 3U);
  EXPECT_TRUE(holds(cache, 1999));
  EXPECT_FALSE(holds(cache, 1000));

  // Replacing an entry neither grows the map nor drops another.
  cache.insert(key(1999), pipeline());
  EXPECT_EQ(cache.size(), 3U);
  EXPECT_TRUE(holds(cache, 1998));
}

TEST(CompiledGraphCache, KeepsEveryPipelineStillInUseWhateverItsAge) {
  CompiledGraphCache cache(2);
  std::vector<std::shared_ptr<const CompiledGraph>> visuals;
  visuals.push_back(pipeline());
  cache.insert(key(0), visuals.back());  // the oldest, but a visual draws with it
  for (int i = 1; i < 10; ++i) cache.insert(key(i), pipeline());
  EXPECT_EQ(cache.size(), 2U);
  EXPECT_EQ(cache.find(key(0), [] {}), visuals.front()) << "the very object, so the visual is not rebuilt";
  EXPECT_TRUE(holds(cache, 9));

  // Everything in use: the map holds more than its capacity rather than drop one.
  for (int i = 10; i < 14; ++i) {
    visuals.push_back(pipeline());
    cache.insert(key(i), visuals.back());
  }
  EXPECT_EQ(cache.size(), 5U);
  for (int i : {0, 10, 11, 12, 13}) EXPECT_TRUE(holds(cache, i)) << i;

  // Once the visuals let go, the next insert brings it back within the bound, oldest first.
  visuals.clear();
  cache.insert(key(14), pipeline());
  EXPECT_EQ(cache.size(), 2U);
  EXPECT_TRUE(holds(cache, 14));
  EXPECT_TRUE(holds(cache, 13));
}

TEST(CompiledGraphCache, HitRunsItsCallbackAndMissDoesNot) {
  CompiledGraphCache cache;
  EXPECT_EQ(cache.capacity(), CompiledGraphCache::kDefaultCapacity);
  int hits = 0;
  EXPECT_EQ(cache.find(key(0), [&] { ++hits; }), nullptr);
  cache.insert(key(0), pipeline());
  EXPECT_NE(cache.find(key(0), [&] { ++hits; }), nullptr);
  EXPECT_EQ(hits, 1);
}

}  // namespace
}  // namespace velto::gpu
