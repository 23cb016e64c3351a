#pragma once
// GpuState: the one shared object that owns the GPU device and the window's surface with everything
// drawn into it (quad pipeline, clip and graph visuals, draw list, preview rectangle, canvas size)
// and the render lock that serialises every drawing and every resource change a frame must see
// whole. Shared as std::shared_ptr<GpuState> by the registry, the engine, the preview and jobs.
//
// Lock order (checked in debug builds, see lock_order.h): the render lock; then the compiled
// pipelines, clip visuals, graph visuals, draw list (the last three held together while a frame is
// recorded); innermost, one at a time, the preview rectangle, the canvas size, the surface
// configuration and the compile results. No operation takes the render lock while holding another
// of these locks; none is re-entrant.
//
// Every operation may be called from any thread. GPU errors of drawing and uploads are caught by
// error scopes and end as a line on standard error (or a dropped visual); nothing here throws.

#include "base/event_sink.h"
#include "webgpu/cache_sources.h"
#include "webgpu/clip_visual.h"
#include "webgpu/compile_results.h"
#include "webgpu/compiled_graph_cache.h"
#include "webgpu/error_scopes.h"
#include "webgpu/frame_cache.h"
#include "webgpu/graph_visual.h"
#include "webgpu/lock_order.h"
#include "webgpu/offscreen_surface.h"
#include "webgpu/preview_geometry.h"
#include "webgpu/quad_pipeline.h"
#include "webgpu/staging_pool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velto::gpu {

// The reserved clip id of the media page's source preview.
inline constexpr std::string_view kMediaPreviewClipId = "__media_preview__";

struct CanvasSize {
  std::uint32_t width = 1920;
  std::uint32_t height = 1080;
  bool operator==(const CanvasSize&) const = default;
};

// Proof that the caller holds the render lock; obtained from GpuState::lock_render().
using RenderGuard = std::unique_lock<RankedMutex>;

// How long a drawing waits, once its frame is queued for read-back and the render lock is released:
//   HandedOver  until the frame sink has it (what commands answer after);
//   Queued      only while more frames than the surface's frame latency wait for their hand-over,
//               so that a frame loop can decode and upload the next frame while this one is drawn,
//               read back and handed over;
//   Redraw      not at all, unless the hand-over has fallen kRedrawQueueLimit frames behind: the
//               main thread's redraws. Their frames still reach the sink, in order.
enum class PresentWait : std::uint8_t { HandedOver, Queued, Redraw };

// Frames that may wait for their hand-over before a redraw waits too: bounds the read-back memory
// when the hand-over stalls while the main thread keeps redrawing.
inline constexpr std::size_t kRedrawQueueLimit = 8;

}  // namespace velto::gpu

namespace velto {

// Registered as velto::GpuState (the `gpuState` state argument of the commands).
class GpuState {
 public:
  using RenderGuard = gpu::RenderGuard;
  using ClipTransform = gpu::ClipTransform;
  using Matrix4 = gpu::Matrix4;

  // What start-up hands over once the device, surface and quad pipeline exist.
  struct Parts {
    gpu::GpuDevice gpu;
    std::unique_ptr<gpu::OffscreenSurface> surface;
    gpu::SurfaceConfig surface_config;
    gpu::QuadPipeline quad;
    EventSink* events = nullptr;  // where node-graph-compiled goes; outlives the state (null: nowhere)
  };

  explicit GpuState(Parts parts);
  GpuState(const GpuState&) = delete;
  GpuState& operator=(const GpuState&) = delete;
  ~GpuState();

  RenderGuard lock_render();

  // Drawing. render takes the render lock; render_locked needs it held. A failed acquire prints
  // "failed to acquire next swap chain texture: {}" and draws nothing; a frame whose error scopes
  // caught an error is not presented ("render_locked: skipped presenting a frame (...)").
  // Drawing the draw list forgets the cached frame kept as shown (below).
  // `keep`: the drawing is also kept in the GPU frame cache when it can be, by a copy on the GPU
  // (record_drawn_frame_copy, composite_into_cache.h).
  void render();
  void render_locked(const RenderGuard& guard, const std::optional<gpu::DrawnFrameKeep>& keep = std::nullopt);

  // The frame of the GPU frame cache last presented (present_cached_frame.h) is kept as the picture
  // on screen until the draw list is drawn (set_active_clips, clear_draw_list, show_media_preview)
  // or another cached frame is presented; the main thread's redraws draw it again meanwhile.
  void keep_shown_cached_frame(const RenderGuard& guard, std::shared_ptr<const gpu::CachedFrame> frame);

  // Drops the clip and graph visuals not named in `clip_ids`, makes it the draw list (order and
  // duplicates kept) and draws.
  void set_active_clips(std::vector<std::string> clip_ids, gpu::PresentWait wait = gpu::PresentWait::HandedOver);
  // Empties the draw list (visuals stay) and draws the empty frame, which then holds the screen as a
  // source frame does, until the page asks for the timeline's picture (release_media_preview) or
  // shows a source frame. Body of `clear_preview`.
  // Like the other main-thread redraws below (resize_surface, set_preview_rect_locked,
  // set_canvas_size), it returns without waiting for the frame's hand-over (PresentWait::Redraw).
  void clear_draw_list();

  // Creates or updates the clip's visual (new GPU objects only for a new id or size) and writes the
  // frame and its uniforms; draws nothing. Zero sizes, pixel data shorter than width × height × 4
  // and GPU errors drop the clip's visual; the caller is not told.
  // The pixels are copied once into upload memory before the render lock is taken.
  // A visual keeps the fit it was made with; `fit_to_frame` stands for Fit::Frame, else Fit::Canvas.
  // `known_opaque`: every pixel is known to have alpha 1; otherwise each pixel's alpha is looked at.
  void upload_clip_frame(const std::string& clip_id, std::span<const std::uint8_t> pixels,
                         std::uint32_t width, std::uint32_t height, const ClipTransform& transform,
                         gpu::Fit fit, bool known_opaque = false);
  void upload_clip_frame(const std::string& clip_id, std::span<const std::uint8_t> pixels,
                         std::uint32_t width, std::uint32_t height, const ClipTransform& transform,
                         bool fit_to_frame) {
    upload_clip_frame(clip_id, pixels, width, height, transform, gpu::fit_of(fit_to_frame));
  }

  // Uploading without the copy, for a producer that can write the pixels itself (the colour
  // conversion): ask for the size to upload a frame at (reads the canvas size), take mapped upload
  // memory of that size, write the RGBA8 rows into it, then hand it over with the frame's own size
  // (which places it) and whether every pixel is opaque. The first two take no lock of the render
  // path and may run on any thread while another frame is drawn; the last is upload_clip_frame.
  gpu::TextureSize clip_upload_size(std::uint32_t frame_width, std::uint32_t frame_height,
                                    const ClipTransform& transform, bool fit_to_frame);
  gpu::StagingLease stage_clip_frame(gpu::TextureSize size);
  void upload_staged_clip_frame(const std::string& clip_id, gpu::StagingLease staged, std::uint32_t frame_width,
                                std::uint32_t frame_height, const ClipTransform& transform, gpu::Fit fit,
                                bool opaque);
  void upload_staged_clip_frame(const std::string& clip_id, gpu::StagingLease staged, std::uint32_t frame_width,
                                std::uint32_t frame_height, const ClipTransform& transform, bool fit_to_frame,
                                bool opaque) {
    upload_staged_clip_frame(clip_id, std::move(staged), frame_width, frame_height, transform,
                             gpu::fit_of(fit_to_frame), opaque);
  }

  // Shows one media-page preview frame, turned as `orientation` says, as the only visual: fitted
  // inside the preview rectangle with its aspect ratio kept, centred, black beside it (Fit::Rectangle).
  // From then on the source frame holds the screen: the engine's drawings (set_timeline_clips and
  // cached frames) leave it there until the page asks for the timeline's picture again
  // (release_media_preview); clearing the preview (clear_draw_list) holds it empty.
  void show_media_preview(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                          base::PictureOrientation orientation = {},
                          gpu::PresentWait wait = gpu::PresentWait::HandedOver);
  // The engine's drawing: set_active_clips, unless a media-page source frame holds the screen; then
  // nothing changes and the answer is false. With `keep`, the picture drawn is kept in the GPU frame
  // cache when it can be (render_locked).
  bool set_timeline_clips(std::vector<std::string> clip_ids, gpu::PresentWait wait,
                          const std::optional<gpu::DrawnFrameKeep>& keep = std::nullopt);
  // The page asks for the timeline's picture again: the engine's next drawing replaces a source frame.
  void release_media_preview() noexcept { media_preview_holds_.store(false); }
  // Whether a media-page source frame, or the cleared preview, holds the screen. Read under the render lock, so that no
  // source frame can be shown between the check and the drawing that depends on it.
  bool media_preview_holds(const RenderGuard& /*guard*/) const noexcept { return media_preview_holds_.load(); }
  // Body of `debug_has_clip_texture`: takes the clip-visual map's lock alone.
  bool has_clip_visual(const std::string& clip_id);

  // Placement. build_transform_matrix and preview_scissor_rect take the leaf locks one at a time.
  Matrix4 build_transform_matrix(std::uint32_t frame_width, std::uint32_t frame_height,
                                 const ClipTransform& transform, gpu::Fit fit);
  Matrix4 build_transform_matrix(std::uint32_t frame_width, std::uint32_t frame_height,
                                 const ClipTransform& transform, bool fit_to_frame) {
    return build_transform_matrix(frame_width, frame_height, transform, gpu::fit_of(fit_to_frame));
  }
  std::optional<gpu::ScissorRect> preview_scissor_rect();
  // Rewrites every clip visual's uniform block and every graph visual's matrix, for the current
  // rectangle, canvas and surface. Errors are dropped.
  void refresh_clip_transforms(const RenderGuard& guard);

  // The main thread's redraws of the picture on screen, at the new place: the cached frame kept as
  // shown (stretched over the rectangle, as presented; the canvas size does not place it), or else
  // the draw list.
  // Window resize (0 taken as 1), then refresh and redraw. Called on the main thread.
  void resize_surface(std::uint32_t width, std::uint32_t height);
  // Body of `set_preview_rect`: stores the rectangle as received, then refreshes and redraws.
  void set_preview_rect_locked(float x, float y, float width, float height);
  // Body of `set_project_size`: stores the canvas size as received (0 included), refreshes, redraws.
  void set_canvas_size(std::uint32_t width, std::uint32_t height);

  // Graph visuals are built by update_graph_visual (update_graph_visual.h) under the render lock.
  void set_graph_visual(const RenderGuard& guard, const std::string& clip_id, gpu::GraphVisual visual);
  // Runs `work` with the graph-visual map locked; the caller holds the render lock.
  template <class Work>
  decltype(auto) with_graph_visuals(const RenderGuard& /*guard*/, Work&& work) {
    std::lock_guard<gpu::RankedMutex> hold(graph_visuals_mutex_);
    return work(graph_visuals_);
  }

  // The compiled-pipeline map and the compile-result map of the node-graph compile
  // (graph_compile.h); each takes its own lock.
  gpu::CompiledGraphCache& compiled_graphs() noexcept { return compiled_graphs_; }
  gpu::CompileResults& compile_results() noexcept { return compile_results_; }

  // The GPU frame cache (frame_cache.h), behind its own mutex. Budget and clear are the bodies
  // of the frame-cache budget command and of the pushes that make cached frames stale.
  gpu::FrameCache& frame_cache() noexcept { return frame_cache_; }
  // The area the preview shows the canvas over, in surface pixels: the preview rectangle, or the
  // whole surface without one. Cached frames are made at this size (or the canvas's, when
  // smaller) and looked up with it; a change of the rectangle or the surface drops the frames of
  // the old size. Takes the leaf locks one at a time.
  gpu::CachedSize shown_size();
  void set_gpu_cache_budget(std::uint32_t mb) { frame_cache_.set_budget_mb(mb); }
  void clear_cached_frames() { frame_cache_.clear(); }
  // The cache warmer's sources (cache_sources.h), behind their own mutex; taken under the render
  // lock. Neither clearing the cache nor an engine restart touches them.
  gpu::CacheSources& cache_sources() noexcept { return cache_sources_; }

  // Snapshots, each under its own lock.
  gpu::SurfaceConfig surface_config();
  gpu::CanvasSize canvas_size();
  std::optional<gpu::PreviewRect> preview_rect();
  std::vector<std::string> draw_list();
  std::vector<std::string> clip_visual_ids();
  std::vector<std::string> graph_visual_ids();

  const gpu::GpuDevice& gpu() const noexcept { return gpu_; }
  const gpu::StagingPool& staging() const noexcept { return staging_; }
  gpu::StagingPool& staging() noexcept { return staging_; }
  const gpu::QuadPipeline& quad() const noexcept { return quad_; }
  gpu::OffscreenSurface& surface() noexcept { return *surface_; }

 private:
  struct ScissorPlan {
    bool has_rect = false;
    std::optional<gpu::ScissorRect> scissor;
    std::uint32_t surface_width = 1;
    std::uint32_t surface_height = 1;
    WGPUTextureFormat format = WGPUTextureFormat_Undefined;
  };
  ScissorPlan scissor_plan();
  // Caller holds the clip-visual map's lock.
  void write_visual_uniforms(gpu::ClipVisual& visual);
  // Waits for the hand-over as `wait` says. No lock held.
  void settle(gpu::PresentWait wait);
  void activate_and_draw(const RenderGuard& guard, std::vector<std::string> clip_ids,
                         const std::optional<gpu::DrawnFrameKeep>& keep = std::nullopt);
  void resize_and_draw(const RenderGuard& guard, std::uint32_t width, std::uint32_t height);
  // Draws the picture on screen again: the cached frame kept as shown, or the draw list.
  void redraw_locked(const RenderGuard& guard);

  // Unchanging after start-up.
  gpu::GpuDevice gpu_;
  gpu::StagingPool staging_;  // its own lock, taken alone
  std::unique_ptr<gpu::OffscreenSurface> surface_;  // reconfigured only under the render lock
  gpu::QuadPipeline quad_;

  gpu::RankedMutex render_mutex_{gpu::LockRank::Render};

  gpu::CompiledGraphCache compiled_graphs_;
  gpu::CompileResults compile_results_;

  gpu::RankedMutex clip_visuals_mutex_{gpu::LockRank::ClipVisuals};
  std::map<std::string, gpu::ClipVisual> clip_visuals_;

  gpu::RankedMutex graph_visuals_mutex_{gpu::LockRank::GraphVisuals};
  std::map<std::string, gpu::GraphVisual> graph_visuals_;

  // Upload memory copied by the drawing under way; reused, under the render lock.
  std::vector<gpu::KeptLease> copied_uploads_;

  gpu::RankedMutex draw_list_mutex_{gpu::LockRank::DrawList};
  std::vector<std::string> draw_list_;

  gpu::RankedMutex preview_rect_mutex_{gpu::LockRank::Leaf};
  std::optional<gpu::PreviewRect> preview_rect_;

  gpu::RankedMutex canvas_mutex_{gpu::LockRank::Leaf};
  gpu::CanvasSize canvas_;

  gpu::RankedMutex config_mutex_{gpu::LockRank::Leaf};
  gpu::SurfaceConfig config_;

  gpu::FrameCache frame_cache_;
  gpu::CacheSources cache_sources_;

  // Under the render lock. Holds the frame's GPU objects after the cache dropped it.
  std::shared_ptr<const gpu::CachedFrame> shown_cached_frame_;

  // Set under the render lock by show_media_preview and clear_draw_list; cleared by
  // release_media_preview.
  std::atomic<bool> media_preview_holds_{false};
};

}  // namespace velto

namespace velto::gpu {
using ::velto::GpuState;
}  // namespace velto::gpu
