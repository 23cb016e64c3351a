#pragma once
// The CPU frame cache: decoded frames keyed by (media asset id, source frame index), bounded by a
// byte budget (width × height × 4 per frame) and evicted least recently used first. Frames are
// shared: a hit hands out the same pixels without copying, and eviction frees them only when no
// renderer still holds them. The budget is 0 until the first one is set, so nothing stays before.
//
// Threads: every operation takes the cache's own mutex for its whole body; any thread.

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "rework/video/decoded_frame.h"

namespace velto::engine {

struct FrameKey {
  std::string source;      // the media asset's id
  std::int64_t index = 0;  // a frame index at the source's own rate
  bool operator==(const FrameKey&) const = default;
};

struct FrameKeyHash {
  std::size_t operator()(const FrameKey& key) const noexcept;
};

using SharedFrame = std::shared_ptr<const media::DecodedFrame>;

// A frame found in the cache, and whether it was stored as known opaque.
struct FoundFrame {
  SharedFrame frame;
  bool opaque = false;
};

class FrameCacheLru {
 public:
  SharedFrame get(const FrameKey& key) { return find(key).frame; }
  FoundFrame find(const FrameKey& key);
  // Stores the frame as the most recent one (replacing an earlier frame of the key), then evicts
  // down to the budget; a frame larger than the budget alone empties the cache, itself included.
  // `opaque`: every pixel is known to have alpha 1 (its conversion said so), which spares an upload
  // of the frame from looking at every pixel.
  void insert(FrameKey key, SharedFrame frame, bool opaque = false);
  // budget := mb × 1,048,576 bytes, then evicts down to it.
  void set_budget_mb(std::uint32_t mb);
  // Removes every frame; the budget stays.
  void clear();

  std::uint64_t used_bytes();
  std::uint64_t budget_bytes();
  // Whether `bytes` more fit the budget without evicting a frame.
  bool has_room(std::uint64_t bytes);
  std::size_t size();

 private:
  using Order = std::list<FrameKey>;  // least recent first
  struct Entry {
    SharedFrame frame;
    Order::iterator position;
    bool opaque = false;
  };
  void evict_locked();
  void lower_used_locked(std::uint64_t cost) noexcept { used_ = cost > used_ ? 0 : used_ - cost; }

  std::mutex mutex_;
  Order order_;
  std::unordered_map<FrameKey, Entry, FrameKeyHash> entries_;
  std::uint64_t used_ = 0;
  std::uint64_t budget_ = 0;
};

// What a frame costs in the cache: width × height × 4 bytes.
std::uint64_t frame_cost(const media::DecodedFrame& frame) noexcept;

}  // namespace velto::engine
