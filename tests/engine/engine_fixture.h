#pragma once
// An EngineState on a real runtime with a recording compositor and event sink, for tests of the
// frame loop, the clip preparation and the command bodies.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "rework/engine/engine_state.h"
#include "webgpu/frame_cache.h"
#include "runtime/runtime.h"

namespace velto::engine::testing {

// Records what the engine asks of the compositor; keeps visuals the way GpuState does.
class RecordingGpu final : public EngineGpu {
 public:
  void upload_clip_frame(const std::string& clip_id, const media::DecodedFrame& frame,
                         const ClipPlacement& placement, bool known_opaque) override;
  std::vector<model::ValidationError> update_graph_visual(const std::string& clip_id, const model::NodeGraph& graph,
                                                          const media::DecodedFrame& frame,
                                                          const ClipPlacement& placement, float time_x, float time_y,
                                                          const TrackAnalyses& analyses) override;
  void drop_graph_visual(const std::string& clip_id) override;
  bool has_visual(const std::string& clip_id) override;
  std::unique_ptr<StagedClipFrame> stage_clip_frame(std::uint32_t frame_width, std::uint32_t frame_height,
                                                    const ClipPlacement& placement) override;
  void upload_staged_clip_frame(const std::string& clip_id, std::unique_ptr<StagedClipFrame> staged,
                                std::uint32_t frame_width, std::uint32_t frame_height, const ClipPlacement& placement,
                                bool opaque) override;
  // With `keep`, the picture goes into the cache as GpuState keeps it (frames of the size the
  // preview shows, when the budget has room), and its index into the log's `kept`.
  void set_active_clips(std::vector<std::string> clip_ids, const std::optional<KeepDrawn>& keep) override;
  void wait_presented() override {}
  void clear_cached_frames() override;
  void set_cache_budget(std::uint32_t mb) override;
  bool cache_has_room(std::uint64_t bytes) override;
  std::uint64_t cached_frame_cost(std::uint32_t canvas_width, std::uint32_t canvas_height) override;
  bool has_cached_frame(std::int64_t index) override;
  bool make_cached_room_below(std::int64_t index, std::uint64_t bytes, bool keep_half_below) override;
  void retain_cached_range(std::int64_t start, std::int64_t end) override;
  void upload_cache_source(const std::string& clip_id, const media::DecodedFrame& frame,
                           const ClipPlacement& placement, std::uint32_t canvas_width,
                           std::uint32_t canvas_height) override;
  void upload_staged_cache_source(const std::string& clip_id, std::unique_ptr<StagedClipFrame> staged,
                                  std::uint32_t frame_width, std::uint32_t frame_height, const ClipPlacement& placement,
                                  bool opaque, std::uint32_t canvas_width, std::uint32_t canvas_height) override;
  void composite_into_cache(std::int64_t index, const std::vector<std::string>& clip_ids, std::uint32_t canvas_width,
                            std::uint32_t canvas_height) override;
  void wait_for_composites() override;
  bool present_cached_frame(std::int64_t index) override;

  // The frame cache the composites go into (the real one, holding frames without GPU objects).
  gpu::FrameCache& cache() { return cache_; }
  // The area the preview shows (unbounded at first: frames are made at the canvas's size); a
  // change drops the cached frames of another size, as GpuState does.
  void set_shown_size(gpu::CachedSize shown);
  gpu::CachedSize shown_size();

  // Drops every visual, as the media preview does behind the engine's back.
  void drop_all_visuals();

  // Called (on the decode job's thread, set before the engine uses it) at each stage_clip_frame.
  std::function<void()> on_stage;

  struct Log {
    std::vector<std::string> uploads;        // clip ids, in order
    std::vector<std::string> graph_updates;  // "clip:graph" ids
    std::vector<std::string> graph_drops;
    std::vector<std::vector<std::string>> draws;
    std::vector<std::uint32_t> upload_sizes;  // frame width of each upload
    std::vector<bool> staged;                 // whether each upload came in staged memory
    std::vector<bool> opaque;                 // of each upload: known to be opaque
    float last_time_x = 0.0F;
    float last_time_y = 0.0F;
    int cache_clears = 0;
    std::vector<std::string> cache_uploads;  // clip ids uploaded as cache sources
    std::vector<std::pair<std::int64_t, std::vector<std::string>>> composites;  // index, clip ids
    std::vector<std::int64_t> presented;     // frames presented from the cache
    std::vector<std::int64_t> kept;          // frames the drawing kept in the cache
    // "composite" and "wait" (wait_for_composites), in order.
    std::vector<std::string> composite_steps;
    std::uint64_t room_checks = 0;           // cache_has_room and make_cached_room_below calls
  };
  Log log();

  // The pixels of the first clip of the picture presented last (drawn from the clips' visuals or
  // from the cache); empty when it had no clip.
  std::vector<std::uint8_t> shown();

 private:
  std::mutex mutex_;
  Log log_;
  std::map<std::string, std::vector<std::uint8_t>> visual_pixels_;       // by clip id
  std::map<std::string, std::vector<std::uint8_t>> cache_source_pixels_;  // by clip id
  std::map<std::int64_t, std::vector<std::uint8_t>> cached_pixels_;       // by cache index
  std::vector<std::uint8_t> shown_;
  std::set<std::string> clip_visuals_;
  std::set<std::string> graph_visuals_;
  gpu::FrameCache cache_;
  gpu::CachedSize shown_size_{std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<std::uint32_t>::max()};
};

// Collects events; waits for them without asserting on time.
class RecordingSink final : public EventSink {
 public:
  void emit(std::string_view event, std::string payload) override;
  // Called with each frame-ready payload as it arrives, on the engine's thread (set before the
  // engine uses the sink).
  std::function<void(const nlohmann::json&)> on_frame;
  // The frame-ready payloads so far.
  std::vector<nlohmann::json> frames();
  // Waits until `count` frame-ready payloads arrived (or a minute passed); returns them all.
  std::vector<nlohmann::json> wait_frames(std::size_t count);
  // Waits until `done(frames)` holds (or a minute passed); returns the frames.
  std::vector<nlohmann::json> wait_until(const std::function<bool(const std::vector<nlohmann::json>&)>& done);
  // Waits until no event arrived for `quiet` since the call, then returns the frames.
  std::vector<nlohmann::json> settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(300));
  void clear();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<nlohmann::json> frames_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

struct EngineFixture {
  RecordingSink events;
  std::shared_ptr<RecordingGpu> gpu = std::make_shared<RecordingGpu>();
  Runtime runtime;
  EngineState engine{runtime, events, std::make_shared<SilentAudioPlayback>(), gpu};

  ~EngineFixture() { runtime.shutdown(); }

  // Waits for a frame of the engine's current generation (or a later one), then for quiet;
  // returns all frames. (An older generation's frame may arrive around it while the newer one
  // draws; the newest generation's frame is the one waited for, wherever it lands.)
  std::vector<nlohmann::json> drawn() {
    const std::uint64_t sequence = engine.sequence();
    events.wait_until([sequence](const std::vector<nlohmann::json>& frames) {
      return std::any_of(frames.begin(), frames.end(), [sequence](const nlohmann::json& frame) {
        return frame["sequence"].get<std::uint64_t>() >= sequence;
      });
    });
    return events.settle();
  }
};

std::string fixture_path(const std::string& name);

// Readers for brevity: the same JSON the page sends.
std::vector<model::Timeline> timelines_from(const nlohmann::json& value);
model::MediaPool pool_from(const nlohmann::json& value);
std::vector<model::NodeGraph> graphs_from(const nlohmann::json& value);

// A timeline of `fps` whose one audio track holds one clip of `length` frames from frame 0.
nlohmann::json audio_timeline(double fps, std::int64_t length);

// (currentFrame, isPlaying) of each payload.
std::vector<std::pair<std::int64_t, bool>> positions(const std::vector<nlohmann::json>& frames);

}  // namespace velto::engine::testing
