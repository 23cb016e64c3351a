// The CPU frame cache (least recently used, bounded by bytes) and the GPU frame cache (ordered by
// frame index, trimmed by range, highest frames evicted first).

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "rework/engine/frame_cache_lru.h"
#include "webgpu/frame_cache.h"

namespace velto {
namespace {

using engine::FrameCacheLru;
using engine::FrameKey;
using engine::SharedFrame;

SharedFrame frame(std::uint32_t width, std::uint32_t height) {
  auto made = std::make_shared<media::DecodedFrame>();
  made->width = width;
  made->height = height;  // the cache reads only the sizes
  return made;
}

TEST(FrameCacheLru, NothingStaysBeforeABudgetArrives) {
  FrameCacheLru cache;
  cache.insert({"a", 1}, frame(2, 2));
  EXPECT_EQ(cache.get({"a", 1}), nullptr);
  EXPECT_EQ(cache.used_bytes(), 0U);
}

TEST(FrameCacheLru, AFrameLargerThanTheBudgetEmptiesTheCache) {
  FrameCacheLru cache;
  cache.set_budget_mb(1);
  cache.insert({"a", 1}, frame(100, 100));
  cache.insert({"a", 2}, frame(1920, 1080));
  EXPECT_EQ(cache.size(), 0U);
  EXPECT_EQ(cache.used_bytes(), 0U);
  cache.set_budget_mb(1024);
  EXPECT_EQ(cache.budget_bytes(), 1073741824U);
}

// Room is what the budget holds without evicting; a frame's opacity goes with it, and a frame
// stored again under its key replaces it.
TEST(FrameCacheLru, RoomWithoutEvictingAndOpacityKeptWithTheFrame) {
  FrameCacheLru cache;
  EXPECT_FALSE(cache.has_room(1));  // no budget yet
  cache.set_budget_mb(1);           // four 256 x 256 frames
  for (std::int64_t i = 0; i < 3; ++i) cache.insert({"a", i}, frame(256, 256), i == 1);
  EXPECT_TRUE(cache.has_room(262144U));
  EXPECT_FALSE(cache.has_room(262145U));
  EXPECT_FALSE(cache.find({"a", 0}).opaque);
  EXPECT_TRUE(cache.find({"a", 1}).opaque);
  cache.insert({"a", 1}, frame(256, 256));
  EXPECT_FALSE(cache.find({"a", 1}).opaque);
  EXPECT_EQ(cache.find({"b", 0}).frame, nullptr);
}

TEST(FrameCacheLru, EvictsLeastRecentlyUsedAndReinsertReplaces) {
  FrameCacheLru cache;
  cache.set_budget_mb(1);  // 1,048,576 bytes: four 256 x 256 frames
  for (std::int64_t i = 0; i < 4; ++i) cache.insert({"a", i}, frame(256, 256));
  EXPECT_EQ(cache.used_bytes(), 4U * 262144U);
  ASSERT_NE(cache.get({"a", 0}), nullptr);  // now the most recent
  cache.insert({"b", 0}, frame(256, 256));  // evicts ("a", 1)
  EXPECT_EQ(cache.get({"a", 1}), nullptr);
  EXPECT_NE(cache.get({"a", 0}), nullptr);
  // The same key with a smaller frame: the old cost goes, the new one comes.
  cache.insert({"a", 0}, frame(16, 16));
  EXPECT_EQ(cache.used_bytes(), 3U * 262144U + 1024U);
  EXPECT_EQ(cache.size(), 4U);
  // Lowering the budget evicts oldest first; clearing keeps the budget.
  cache.set_budget_mb(0);
  EXPECT_EQ(cache.size(), 0U);
  cache.set_budget_mb(1);
  cache.insert({"a", 9}, frame(256, 256));
  cache.clear();
  EXPECT_EQ(cache.used_bytes(), 0U);
  EXPECT_EQ(cache.budget_bytes(), 1048576U);
  // A hit shares the pixels the caller still holds after eviction.
  auto kept = frame(256, 256);
  cache.insert({"k", 0}, kept);
  auto hit = cache.get({"k", 0});
  cache.clear();
  EXPECT_EQ(hit.get(), kept.get());
}

std::shared_ptr<const gpu::CachedFrame> cached(std::uint32_t width, std::uint32_t height) {
  auto made = std::make_shared<gpu::CachedFrame>();
  made->width = width;
  made->height = height;
  return made;
}

// Looks up at a size every frame of these tests fits.
constexpr gpu::CachedSize kAnySize{UINT32_MAX, UINT32_MAX};

std::vector<std::int64_t> indices(gpu::FrameCache& cache, std::int64_t lo, std::int64_t hi) {
  std::vector<std::int64_t> out;
  for (std::int64_t i = lo; i < hi; ++i) {
    if (cache.get(i, kAnySize)) out.push_back(i);
  }
  return out;
}

TEST(GpuFrameCache, BudgetRoomAndEvictionOfTheHighestFrames) {
  gpu::FrameCache cache;
  EXPECT_FALSE(cache.has_room(4));
  EXPECT_TRUE(cache.has_room(0));
  cache.set_budget_mb(64);
  EXPECT_TRUE(cache.has_room(2 * 33177600ULL));
  EXPECT_FALSE(cache.has_room(3 * 33177600ULL));
  EXPECT_FALSE(cache.has_room(UINT64_MAX));
  for (std::int64_t i = 0; i < 5; ++i) cache.insert(i, cached(1024, 1024));  // 4 MiB each
  EXPECT_EQ(cache.used_bytes(), 5U * 4194304U);
  cache.set_budget_mb(19);  // just below: exactly the highest goes
  EXPECT_EQ(indices(cache, 0, 10), (std::vector<std::int64_t>{0, 1, 2, 3}));
  cache.insert(2, cached(1024, 1024));  // replacing at the same size keeps the count
  EXPECT_EQ(cache.used_bytes(), 4U * 4194304U);
  cache.insert(2, cached(512, 512));  // at another size the count moves by the difference
  EXPECT_EQ(cache.used_bytes(), 3U * 4194304U + 1048576U);
  cache.insert(2, cached(2048, 1024));
  EXPECT_EQ(cache.used_bytes(), 5U * 4194304U);
  cache.set_budget_mb(16);  // the highest index goes first, even when a lower one is larger
  EXPECT_EQ(indices(cache, 0, 10), (std::vector<std::int64_t>{0, 1, 2}));
  cache.set_budget_mb(0);
  EXPECT_EQ(cache.size(), 0U);
  EXPECT_EQ(cache.used_bytes(), 0U);
}

TEST(GpuFrameCache, TrimmingByIndexAndRange) {
  gpu::FrameCache cache;
  cache.set_budget_mb(1);
  auto fill = [&](std::vector<std::int64_t> frames) {
    cache.clear();
    for (auto i : frames) cache.insert(i, cached(1, 1));
  };
  fill({5, 10, 19, 20});
  cache.retain_range(10, 20);
  EXPECT_EQ(indices(cache, 0, 30), (std::vector<std::int64_t>{10, 19}));
  EXPECT_EQ(cache.used_bytes(), 8U);
  fill({5, 10});
  cache.retain_range(10, 10);
  EXPECT_EQ(cache.size(), 0U);
  EXPECT_EQ(cache.used_bytes(), 0U);
  // A frame composited across a clear is dropped.
  const std::uint64_t clears = cache.clear_count();
  EXPECT_TRUE(cache.insert_unless_cleared(3, cached(1, 1), clears));
  cache.clear();
  EXPECT_FALSE(cache.insert_unless_cleared(3, cached(1, 1), clears));
  EXPECT_EQ(cache.size(), 0U);
  // A reader keeps its frame after a clear; the budget stays.
  fill({7});
  auto held = cache.get(7, kAnySize);
  cache.clear();
  EXPECT_NE(held, nullptr);
  EXPECT_EQ(cache.budget_bytes(), 1048576U);
}

// Room for a frame is made from the frames below an index (the playhead), those played longest ago
// first, and only as far as needed; frames from the index on always stay, and so do the frames
// below while they keep half the budget when asked to (room for the frames ahead); nothing goes
// when even every frame that may go would not make room enough.
TEST(GpuFrameCache, RoomIsMadeFromTheFramesBelowAnIndexLowestFirst) {
  constexpr std::uint64_t kFrame = 4194304;  // 1024 x 1024 x 4: 4 MiB
  struct Case {
    const char* name;
    std::vector<std::int64_t> frames;
    std::uint32_t budget_frames;
    std::int64_t below;
    std::uint64_t wanted_frames;
    bool keep_half;
    bool room;
    std::vector<std::int64_t> left;
  };
  const Case cases[] = {
      {"room already", {1, 2}, 4, 2, 1, false, true, {1, 2}},
      {"the lowest goes", {1, 2, 3, 10, 11}, 5, 10, 1, false, true, {2, 3, 10, 11}},
      {"as many as needed", {1, 2, 3, 10, 11}, 5, 10, 3, false, true, {10, 11}},
      {"frames from the index stay", {1, 10, 11, 12}, 4, 10, 2, false, false, {1, 10, 11, 12}},
      {"no frame below", {10, 11}, 2, 10, 1, false, false, {10, 11}},
      {"more than the budget", {1}, 2, 10, 3, false, false, {1}},
      {"half kept below", {1, 2, 3, 4, 5, 6, 10, 11}, 8, 10, 1, true, true, {2, 3, 4, 5, 6, 10, 11}},
      {"down to half", {1, 2, 3, 4, 5, 6, 10, 11}, 8, 10, 3, true, false, {1, 2, 3, 4, 5, 6, 10, 11}},
      {"half reached", {1, 2, 3, 4, 10, 11, 12, 13}, 8, 10, 1, true, false, {1, 2, 3, 4, 10, 11, 12, 13}},
  };
  for (const Case& c : cases) {
    gpu::FrameCache cache;
    cache.set_budget_mb(c.budget_frames * 4);
    for (auto i : c.frames) cache.insert(i, cached(1024, 1024));
    EXPECT_EQ(cache.make_room_below(c.below, c.wanted_frames * kFrame, c.keep_half), c.room) << c.name;
    EXPECT_EQ(indices(cache, 0, 30), c.left) << c.name;
    EXPECT_EQ(cache.used_bytes(), c.left.size() * kFrame) << c.name;
  }
}

// Frames the cache lets go that nothing else holds stay as spares for a new picture to be written
// over (their textures reused instead of fresh memory), while they and the cached frames together
// fit the budget, at most kMostSpares, the oldest going first; frames of a size no longer shown,
// and those a smaller budget pushed out, are not kept. What the cache holds is as without spares.
TEST(GpuFrameCache, FramesLetGoAreKeptAsSparesWithinTheBudget) {
  static constexpr gpu::CachedSize kSize{512, 512};  // 1 MiB a frame
  const auto fill = [](gpu::FrameCache& cache, std::uint32_t budget, std::vector<std::int64_t> frames) {
    cache.set_budget_mb(budget);
    for (auto i : frames) cache.insert(i, cached(kSize.width, kSize.height));
  };
  struct Case {
    const char* name;
    void (*act)(gpu::FrameCache&, std::shared_ptr<const gpu::CachedFrame>&);
    std::size_t spares;
    std::vector<std::int64_t> left;
  };
  const Case cases[] = {
      {"dropped to make room", [](auto& c, auto&) { (void)c.make_room_below(10, 1048576, false); }, 1, {2, 3}},
      {"replaced, with room", [](auto& c, auto&) { c.set_budget_mb(4); c.insert(2, cached(512, 512)); }, 1, {1, 2, 3}},
      {"replaced, the budget full", [](auto& c, auto&) { c.insert(2, cached(512, 512)); }, 0, {1, 2, 3}},
      {"a clear", [](auto& c, auto&) { c.clear(); }, 3, {}},
      {"a range kept", [](auto& c, auto&) { c.retain_range(2, 3); }, 2, {2}},
      {"held by a reader", [](auto& c, auto& held) { held = c.get(1, kAnySize); c.clear(); }, 2, {}},
      {"another size shown", [](auto& c, auto&) { (void)c.get(1, gpu::CachedSize{256, 256}); }, 0, {2, 3}},
      {"a smaller budget", [](auto& c, auto&) { c.set_budget_mb(2); }, 0, {1, 2}},
      {"a smaller budget after a clear", [](auto& c, auto&) { c.clear(); c.set_budget_mb(2); }, 2, {}},
      {"no room left beside the cached frames", [](auto& c, auto&) {
         c.clear();
         c.insert(7, cached(512, 512));
         c.insert(8, cached(512, 512));
       }, 1, {7, 8}},
  };
  for (const Case& c : cases) {
    gpu::FrameCache cache;
    fill(cache, 3, {1, 2, 3});
    std::shared_ptr<const gpu::CachedFrame> held;
    c.act(cache, held);
    EXPECT_EQ(cache.spare_count(), c.spares) << c.name;
    EXPECT_EQ(indices(cache, 0, 30), c.left) << c.name;
    EXPECT_EQ(cache.used_bytes(), c.left.size() * 1048576U) << c.name;
  }

  // At most kMostSpares, the oldest (the lowest frames) going first; a spare is taken once, newest
  // first, only at its own size, and is written over whole, so its texture is the one reused.
  gpu::FrameCache cache;
  fill(cache, 64, {});
  std::vector<const gpu::CachedFrame*> made;
  for (std::int64_t i = 0; i < 10; ++i) {
    auto frame = cached(kSize.width, kSize.height);
    made.push_back(frame.get());
    cache.insert(i, std::move(frame));
  }
  cache.clear();
  ASSERT_EQ(cache.spare_count(), gpu::FrameCache::kMostSpares);
  EXPECT_EQ(cache.take_spare(gpu::CachedSize{512, 256}), nullptr);
  for (std::size_t i = 10; i > 10 - gpu::FrameCache::kMostSpares; --i) {
    const std::shared_ptr<gpu::CachedFrame> spare = cache.take_spare(kSize);
    ASSERT_NE(spare, nullptr);
    EXPECT_EQ(spare.get(), made[i - 1]);
  }
  EXPECT_EQ(cache.take_spare(kSize), nullptr);
  EXPECT_EQ(cache.used_bytes(), 0U);
}

}  // namespace
}  // namespace velto
