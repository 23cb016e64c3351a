#pragma once
// What the engine asks of the GPU compositor. The program's implementation works on GpuState
// (webgpu/engine_gpu_target.h); tests give a recording stand-in. No GPU header appears here.
//
// Every operation may be called from any thread; the implementation takes its own locks, and the
// caller holds none of them.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/node_graph.h"
#include "model/node_graph_compiled.h"
#include "model/transform.h"
#include "rework/engine/audio_playback.h"
#include "rework/video/decoded_frame.h"

namespace velto::engine {

// A clip's evaluated transform narrowed to 32-bit floats (model::narrow_transform).
using ClipPlacement = model::ClipTransform;

// Audio track id to its analysis for the frame being drawn.
using TrackAnalyses = std::map<std::string, AudioAnalysis>;

// Mapped upload memory that the colour conversion writes one clip frame into, at the size the
// clip is drawn at (the frame's own, or smaller). Dropping it unused gives the memory back.
class StagedClipFrame {
 public:
  virtual ~StagedClipFrame() = default;
  virtual media::RgbaTarget target() = 0;
};

// A picture the frame loop draws that the GPU frame cache keeps, when it can, as frame `index` of
// a canvas of the given size (set_active_clips).
struct KeepDrawn {
  std::int64_t index = 0;
  std::uint32_t canvas_width = 1;
  std::uint32_t canvas_height = 1;
  // Whether cached frames below `index` may go to make room for it (those of forward playback,
  // played longer ago); otherwise only room left in the budget is used.
  bool over_earlier = false;
  // Whether it is kept only in a frame the cache let go (its texture written over), not in a new
  // one: a copy without the cost of fresh memory.
  bool into_spare_only = false;
};

class EngineGpu {
 public:
  virtual ~EngineGpu() = default;

  // Upload memory for a frame of the given size drawn with `placement`; null when there is none
  // (the caller then uploads a converted frame). Takes no lock of the drawing: any thread, while
  // another frame is drawn.
  virtual std::unique_ptr<StagedClipFrame> stage_clip_frame(std::uint32_t frame_width, std::uint32_t frame_height,
                                                            const ClipPlacement& placement) = 0;
  // Makes the staged frame the clip's plain visual; the frame's own size places it. `opaque`: every
  // pixel written has alpha 1. A failed upload drops the visual.
  virtual void upload_staged_clip_frame(const std::string& clip_id, std::unique_ptr<StagedClipFrame> staged,
                                        std::uint32_t frame_width, std::uint32_t frame_height,
                                        const ClipPlacement& placement, bool opaque) = 0;

  // The clip's plain visual (not fitted to the frame). `known_opaque`: every pixel is known to have
  // alpha 1 (otherwise the pixels are looked at). A failed upload drops the visual.
  virtual void upload_clip_frame(const std::string& clip_id, const media::DecodedFrame& frame,
                                 const ClipPlacement& placement, bool known_opaque) = 0;
  // The clip's node-graph visual; compiles the graph on first use. The compile errors, or none.
  virtual std::vector<model::ValidationError> update_graph_visual(const std::string& clip_id,
                                                                  const model::NodeGraph& graph,
                                                                  const media::DecodedFrame& frame,
                                                                  const ClipPlacement& placement, float time_x,
                                                                  float time_y, const TrackAnalyses& analyses) = 0;
  // Drops the clip's node-graph visual, if it has one (its plain visual is drawn from then on).
  virtual void drop_graph_visual(const std::string& clip_id) = 0;
  // Whether the clip still has a visual (plain or node-graph) to draw.
  virtual bool has_visual(const std::string& clip_id) = 0;
  // Drops the visuals of clips not listed, makes the list the draw list and draws the frame;
  // returns once the frame is queued for read-back (wait_presented waits for the hand-over).
  // With `keep`, the picture drawn also goes into the GPU frame cache when the budget has room for
  // it and a plain copy on the GPU can keep it (no read-back, no second drawing); otherwise the
  // drawing costs nothing more.
  virtual void set_active_clips(std::vector<std::string> clip_ids, const std::optional<KeepDrawn>& keep) = 0;
  // The page asks for the timeline's picture again (a seek, the start of playback): the next
  // drawing replaces a media-page source frame, which otherwise stays on screen through the
  // drawings of every other change (set_active_clips and present_cached_frame then leave it).
  virtual void reclaim_screen() {}
  // Waits until every frame drawn so far has reached the window (or the frame sink).
  virtual void wait_presented() = 0;
  // Empties the GPU frame cache (the budget stays).
  virtual void clear_cached_frames() = 0;
  // Sets the GPU frame cache's budget in MiB and evicts down to it.
  virtual void set_cache_budget(std::uint32_t mb) = 0;

  // The GPU frame cache as the cache warmer and the render step use it.
  // Whether `bytes` more fit the budget.
  virtual bool cache_has_room(std::uint64_t bytes) = 0;
  // What one cached frame of a canvas of this size costs now: frames are composited at the size
  // the preview shows them at (never larger than the canvas), 4 bytes a pixel.
  virtual std::uint64_t cached_frame_cost(std::uint32_t canvas_width, std::uint32_t canvas_height) = 0;
  // Whether frame `index` is cached at the size the preview shows now (a frame of an earlier
  // size is never presented).
  virtual bool has_cached_frame(std::int64_t index) = 0;
  // Whether `bytes` more fit the budget once cached frames below `index` went as far as needed,
  // lowest first; frames from `index` on stay, and with `keep_half_below` so do those below while
  // they cost no more than half the budget (gpu::FrameCache::make_room_below).
  virtual bool make_cached_room_below(std::int64_t index, std::uint64_t bytes, bool keep_half_below) = 0;
  // Keeps only the cached frames in [start, end).
  virtual void retain_cached_range(std::int64_t start, std::int64_t end) = 0;
  // The clip's decoded frame as a cache source placed on a canvas of the given size.
  virtual void upload_cache_source(const std::string& clip_id, const media::DecodedFrame& frame,
                                   const ClipPlacement& placement, std::uint32_t canvas_width,
                                   std::uint32_t canvas_height) = 0;
  // A frame staged by stage_clip_frame (at the size the direct path would upload it at) as the
  // clip's cache source on a canvas of the given size; the frame's own size places it. `opaque`:
  // every pixel written has alpha 1.
  virtual void upload_staged_cache_source(const std::string& clip_id, std::unique_ptr<StagedClipFrame> staged,
                                          std::uint32_t frame_width, std::uint32_t frame_height,
                                          const ClipPlacement& placement, bool opaque, std::uint32_t canvas_width,
                                          std::uint32_t canvas_height) = 0;
  // Composites the listed cache sources (first = furthest back), placed on a canvas of the given
  // size, into the cache as frame `index` at the size the preview shows (cached_frame_cost), when
  // the budget has room.
  virtual void composite_into_cache(std::int64_t index, const std::vector<std::string>& clip_ids,
                                    std::uint32_t canvas_width, std::uint32_t canvas_height) = 0;
  // Returns once the GPU has drawn every composite submitted so far (holding no lock meanwhile).
  virtual void wait_for_composites() = 0;
  // Presents cached frame `index`; false when it is not cached at the size the preview shows.
  virtual bool present_cached_frame(std::int64_t index) = 0;
};

}  // namespace velto::engine
