/*
 * Adapts GpuState to the engine's EngineGpu interface. Each override forwards to a GpuState method
 * or a gpu:: free function, converting engine types (decoded frames, placements, keep requests,
 * track analyses) into the GPU layer's own. Staged frames travel as StagedLease objects:
 * stage_clip_frame wraps a pool lease together with a shared reference to the state, and the
 * staged upload overrides take the lease back out. Clip uploads here are fitted with Fit::Canvas.
 */
#include "webgpu/engine_gpu_target.h"

#include <algorithm>
#include <utility>

#include "webgpu/cache_sources.h"
#include "webgpu/composite_into_cache.h"
#include "webgpu/present_cached_frame.h"
#include "webgpu/update_graph_visual.h"

namespace velto::gpu {

namespace {

// A lease of the staging pool; holds the state so that the pool outlives it.
class StagedLease final : public engine::StagedClipFrame {
 public:
  StagedLease(std::shared_ptr<GpuState> state, StagingLease lease) : state_(std::move(state)), lease_(std::move(lease)) {}
  // Exposes the leased upload memory, including its row stride, so the decoder writes RGBA pixels
  // straight into it.
  media::RgbaTarget target() override {
    return media::RgbaTarget{lease_.data(), lease_.width(), lease_.height(), lease_.stride()};
  }
  // Moves the lease out for the upload. The wrapper, and its reference to the state, remains until
  // the engine drops the unique_ptr.
  StagingLease take() { return std::move(lease_); }

 private:
  std::shared_ptr<GpuState> state_;
  // Members are destroyed in reverse order, so this lease goes before state_ and the pool it came
  // from is still alive when it is returned.
  StagingLease lease_;  // given back before the state goes
};

class GpuStateTarget final : public engine::EngineGpu {
 public:
  explicit GpuStateTarget(std::shared_ptr<GpuState> state) : state_(std::move(state)) {}

  std::unique_ptr<engine::StagedClipFrame> stage_clip_frame(std::uint32_t frame_width, std::uint32_t frame_height,
                                                            const engine::ClipPlacement& placement) override {
    const TextureSize size = state_->clip_upload_size(frame_width, frame_height, placement, false);
    StagingLease lease = state_->stage_clip_frame(size);
    // With no lease available, the engine is handed no frame to write into.
    if (!lease.valid()) return nullptr;
    return std::make_unique<StagedLease>(state_, std::move(lease));
  }

  void upload_staged_clip_frame(const std::string& clip_id, std::unique_ptr<engine::StagedClipFrame> staged,
                                std::uint32_t frame_width, std::uint32_t frame_height,
                                const engine::ClipPlacement& placement, bool opaque) override {
    // A staged frame not made by stage_clip_frame, or a null one, fails the cast and is passed on
    // as an empty StagingLease.
    auto* ours = dynamic_cast<StagedLease*>(staged.get());
    StagingLease lease = ours != nullptr ? ours->take() : StagingLease{};
    state_->upload_staged_clip_frame(clip_id, std::move(lease), frame_width, frame_height,
                                     placement, Fit::Canvas, opaque);
  }

  void upload_clip_frame(const std::string& clip_id, const media::DecodedFrame& frame,
                         const engine::ClipPlacement& placement, bool known_opaque) override {
    state_->upload_clip_frame(clip_id, frame.pixels, frame.width, frame.height, placement, Fit::Canvas, known_opaque);
  }

  std::vector<model::ValidationError> update_graph_visual(const std::string& clip_id, const model::NodeGraph& graph,
                                                          const media::DecodedFrame& frame,
                                                          const engine::ClipPlacement& placement, float time_x,
                                                          float time_y,
                                                          const engine::TrackAnalyses& analyses) override {
    // Each track's analysis is rewrapped as an AudioAnalysisView under the same track key, as the
    // GPU layer's graph update expects.
    AudioAnalyses views;
    for (const auto& [track, analysis] : analyses) {
      views.emplace(track, AudioAnalysisView{analysis.spectrum, analysis.waveform, analysis.level, analysis.transient});
    }
    return gpu::update_graph_visual(*state_, clip_id, graph, frame.pixels, frame.width, frame.height,
                                    placement, time_x, time_y, views);
  }

  void drop_graph_visual(const std::string& clip_id) override {
    // The render lock is taken first and its guard passed in, so the graph-visual map is only
    // touched under it.
    const RenderGuard guard = state_->lock_render();
    state_->with_graph_visuals(guard, [&](auto& visuals) { visuals.erase(clip_id); });
  }

  bool has_visual(const std::string& clip_id) override {
    // Clip visuals are checked first; otherwise the clip's id is searched for linearly in a list
    // of graph visual ids.
    if (state_->has_clip_visual(clip_id)) return true;
    const std::vector<std::string> graphs = state_->graph_visual_ids();
    return std::find(graphs.begin(), graphs.end(), clip_id) != graphs.end();
  }

  void set_active_clips(std::vector<std::string> clip_ids, const std::optional<engine::KeepDrawn>& keep) override {
    std::optional<DrawnFrameKeep> kept;
    // The engine's keep request is copied field by field; with no request, nullopt is passed and
    // no drawn frame is kept. The result of set_timeline_clips is discarded.
    if (keep) kept = DrawnFrameKeep{keep->index, keep->canvas_width, keep->canvas_height, keep->over_earlier,
                                     keep->into_spare_only};
    (void)state_->set_timeline_clips(std::move(clip_ids), PresentWait::Queued, kept);
  }
  void reclaim_screen() override { state_->release_media_preview(); }
  void wait_presented() override { state_->surface().wait_presented(); }
  void clear_cached_frames() override { state_->clear_cached_frames(); }
  void set_cache_budget(std::uint32_t mb) override { state_->set_gpu_cache_budget(mb); }

  bool cache_has_room(std::uint64_t bytes) override { return state_->frame_cache().has_room(bytes); }
  // Mirrors composite_into_cache's cost: canvas sides of 0 count as 1, the size comes from
  // cached_frame_size with the current shown size, at 4 bytes per pixel. For example, a frame
  // cached at 1920×1080 costs 1920 × 1080 × 4 = 8,294,400 bytes.
  std::uint64_t cached_frame_cost(std::uint32_t canvas_width, std::uint32_t canvas_height) override {
    const gpu::CachedSize size =
        gpu::cached_frame_size({std::max(canvas_width, 1U), std::max(canvas_height, 1U)}, state_->shown_size());
    return std::uint64_t{size.width} * size.height * 4U;
  }
  bool has_cached_frame(std::int64_t index) override {
    // The look-up passes the current shown size along with the index.
    return state_->frame_cache().get(index, state_->shown_size()) != nullptr;
  }
  bool make_cached_room_below(std::int64_t index, std::uint64_t bytes, bool keep_half_below) override {
    return state_->frame_cache().make_room_below(index, bytes, keep_half_below);
  }
  void retain_cached_range(std::int64_t start, std::int64_t end) override {
    state_->frame_cache().retain_range(start, end);
  }
  void upload_cache_source(const std::string& clip_id, const media::DecodedFrame& frame,
                           const engine::ClipPlacement& placement, std::uint32_t canvas_width,
                           std::uint32_t canvas_height) override {
    gpu::upload_cache_source(*state_, clip_id, frame.pixels, frame.width, frame.height, placement,
                             canvas_width, canvas_height);
  }
  void upload_staged_cache_source(const std::string& clip_id, std::unique_ptr<engine::StagedClipFrame> staged,
                                  std::uint32_t frame_width, std::uint32_t frame_height,
                                  const engine::ClipPlacement& placement, bool opaque, std::uint32_t canvas_width,
                                  std::uint32_t canvas_height) override {
    // Same cast as in upload_staged_clip_frame: a foreign or null staged frame becomes an empty
    // lease.
    auto* ours = dynamic_cast<StagedLease*>(staged.get());
    gpu::upload_staged_cache_source(*state_, clip_id, ours != nullptr ? ours->take() : StagingLease{}, frame_width,
                                    frame_height, placement, opaque, canvas_width, canvas_height);
  }
  void composite_into_cache(std::int64_t index, const std::vector<std::string>& clip_ids, std::uint32_t canvas_width,
                            std::uint32_t canvas_height) override {
    gpu::composite_into_cache(*state_, index, clip_ids, canvas_width, canvas_height);
  }
  void wait_for_composites() override { gpu::wait_for_composites(*state_); }
  bool present_cached_frame(std::int64_t index) override { return gpu::present_cached_frame(*state_, index); }

 private:
  std::shared_ptr<GpuState> state_;
};

}  // namespace

// The returned target shares ownership of the state for as long as the engine keeps it.
std::shared_ptr<engine::EngineGpu> engine_gpu_target(std::shared_ptr<GpuState> state) {
  return std::make_shared<GpuStateTarget>(std::move(state));
}

}  // namespace velto::gpu
