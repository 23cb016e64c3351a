/*
 * Implements GpuState. Every drawing runs under the render lock in render_locked, which acquires
 * the surface texture and records the pending uploads, an optional direct copy of an opaque bottom
 * clip, one colour pass over the draw list and the read-back. It submits only when the recording's
 * error scopes stayed clean. Public operations take the render lock, change state through a locked
 * helper, release the lock and only then wait in settle. Uploads stage their pixels first and
 * attach them to a clip visual as a pending lease, which the next drawing consumes. The placement
 * inputs are snapshots taken under leaf locks, one lock at a time.
 */
#include "webgpu/gpu_state.h"

#include <webgpu/wgpu.h>

#include "webgpu/composite_into_cache.h"
#include "webgpu/pipeline_objects.h"
#include "webgpu/present_cached_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <variant>

namespace velto {

using namespace gpu;  // NOLINT: this file implements GpuState over the gpu layer

namespace {
using Hold = std::lock_guard<RankedMutex>;
}  // namespace

// The initialiser order follows the declaration order, so gpu_ exists before staging_ is built
// from its raw device.
GpuState::GpuState(Parts parts)
    : gpu_(std::move(parts.gpu)),
      staging_(gpu_.raw()),
      surface_(std::move(parts.surface)),
      quad_(std::move(parts.quad)),
      compile_results_(parts.events),
      config_(std::move(parts.surface_config)) {}

// Members are destroyed in reverse declaration order, so the visuals, surface, pipeline and
// staging pool are released before gpu_, which is declared first.
GpuState::~GpuState() = default;

RenderGuard GpuState::lock_render() { return RenderGuard(render_mutex_); }

void GpuState::render() {
  {
    // The guard's scope ends before settle, so waiting for the hand-over holds no lock.
    const RenderGuard guard = lock_render();
    render_locked(guard);
  }
  settle(PresentWait::HandedOver);
}

void GpuState::settle(PresentWait wait) {
  switch (wait) {
    // Each case waits on the surface with a different bound: until this frame is handed over,
    // until no more than the frame latency wait, or until fewer than kRedrawQueueLimit wait.
    case PresentWait::HandedOver: surface_->wait_presented(); break;
    case PresentWait::Queued: surface_->wait_for_room(surface_->frame_latency()); break;
    case PresentWait::Redraw: surface_->wait_for_room(kRedrawQueueLimit); break;
  }
}

GpuState::ScissorPlan GpuState::scissor_plan() {
  ScissorPlan plan;
  std::optional<PreviewRect> rect;
  {
    Hold hold(preview_rect_mutex_);
    rect = preview_rect_;
  }
  plan.has_rect = rect.has_value();
  {
    Hold hold(config_mutex_);
    plan.surface_width = config_.width;
    plan.surface_height = config_.height;
    plan.format = config_.format;
  }
  // Without a rectangle the scissor stays empty and has_rect is false, so the whole surface is
  // drawn. A rectangle whose computed scissor is empty leaves has_rect true and no scissor, which
  // render_locked treats as drawing nothing.
  if (!rect) return plan;
  plan.scissor = compute_scissor_rect(rect, plan.surface_width, plan.surface_height);
  return plan;
}

std::optional<ScissorRect> GpuState::preview_scissor_rect() { return scissor_plan().scissor; }

void GpuState::keep_shown_cached_frame(const RenderGuard& /*guard*/, std::shared_ptr<const CachedFrame> frame) {
  shown_cached_frame_ = std::move(frame);
}

void GpuState::redraw_locked(const RenderGuard& guard) {
  // A kept cached frame is placed with Fit::Frame, using its own size as the canvas, so the canvas
  // size does not change where it appears.
  if (const std::shared_ptr<const CachedFrame> frame = shown_cached_frame_) {
    const Matrix4 matrix = build_transform_matrix(frame->width, frame->height, ClipTransform{}, true);
    draw_cached_frame_locked(*this, guard, *frame, matrix);
    return;
  }
  render_locked(guard);
}

void GpuState::render_locked(const RenderGuard& /*guard*/, const std::optional<DrawnFrameKeep>& keep) {
  // The kept cached frame is forgotten even when the acquire below fails.
  shown_cached_frame_.reset();
  const auto acquired = surface_->acquire();
  if (const auto* failure = std::get_if<AcquireFailure>(&acquired)) {
    std::fprintf(stderr, "failed to acquire next swap chain texture: %s\n", acquire_failure_name(*failure));
    // No scope has been pushed yet, so nothing needs popping. Pending uploads stay on their
    // visuals for the next drawing.
    return;
  }
  WGPUTexture target = std::get<WGPUTexture>(acquired);
  WGPUTextureView view = surface_->target_view();
  push_scopes(gpu_.raw());
  // wgpu-native aborts the process when an invalid command buffer is submitted, so recording runs
  // in an inner pair of scopes of its own and a failed recording is never submitted. Its errors
  // count as the frame's.
  push_scopes(gpu_.raw());
  CommandEncoder encoder{wgpuDeviceCreateCommandEncoder(gpu_.raw(), nullptr)};
  // Snapshot taken before the three map locks, so the leaf locks are never held together with
  // them.
  const ScissorPlan plan = scissor_plan();
  {
    // Same order as the lock-order rule: clip visuals, graph visuals, then the draw list.
    Hold clips(clip_visuals_mutex_);
    Hold graphs(graph_visuals_mutex_);
    Hold list(draw_list_mutex_);

    // A rectangle whose scissor is empty (zero size, wholly off the surface) shows nothing:
    // drawing unclipped would spill the picture over the whole window.
    const bool draw = !plan.has_rect || plan.scissor.has_value();
    // A drawn area wholly covered by an opaque clip at the bottom needs no blending for that clip,
    // and, when the area is the whole surface, no clear under it.
    const ScissorRect area = plan.scissor.value_or(ScissorRect{0, 0, plan.surface_width, plan.surface_height});
    ClipVisual* opaque_bottom = nullptr;
    bool bottom_drawn_again = false;
    // Only the first entry that is a clip or a compiled graph can be the bottom. Ids that are
    // neither are passed over here, and in the draw loop too.
    for (const std::string& id : draw_list_) {
      if (!draw) break;
      if (auto graph = graph_visuals_.find(id); graph != graph_visuals_.end() && graph->second.compiled) break;
      if (auto clip = clip_visuals_.find(id); clip != clip_visuals_.end()) {
        ClipVisual& bottom = clip->second;
        if (bottom.opaque && bottom.transform.opacity >= 1.0F &&
            quad_covers(bottom.matrix, plan.surface_width, plan.surface_height, area)) {
          opaque_bottom = &bottom;
          // If the same id appears later in the list, its texture must still be filled, which
          // rules out copying straight into the surface.
          bottom_drawn_again = std::count(draw_list_.begin(), draw_list_.end(), id) > 1;
        }
        break;
      }
    }
    const bool whole_surface =
        area.x == 0 && area.y == 0 && area.width == plan.surface_width && area.height == plan.surface_height;

    // A bottom clip that draws exactly its own texels over the whole surface is copied into it;
    // only the clips' own format copies unchanged. One drawn again higher up needs its texture.
    ClipVisual* copied = nullptr;
    if (opaque_bottom != nullptr && !bottom_drawn_again && whole_surface && plan.format == kClipTextureFormat &&
        copies_onto_target(opaque_bottom->opaque, opaque_bottom->transform.opacity, opaque_bottom->matrix,
                           opaque_bottom->texture_width, opaque_bottom->texture_height, plan.surface_width,
                           plan.surface_height)) {
      copied = opaque_bottom;
    }
    // The frames uploaded since the last drawing go into their textures first, in this submission;
    // the copied clip's goes straight into the surface and stays in upload memory until replaced.
    for (auto& [id, visual] : clip_visuals_) {
      // The copied clip's pending lease is left on the visual: its buffer is copied straight into
      // the surface below.
      if (!visual.pending.valid() || &visual == copied) continue;
      record_texture_copy(encoder.get(), visual, visual.pending.buffer(), visual.pending.stride());
      // The moved leases keep their upload buffers alive until the copies are submitted or
      // dropped.
      copied_uploads_.push_back(std::move(visual.pending));
    }
    if (copied != nullptr && copied->pending.valid()) {
      record_buffer_copy(encoder.get(), copied->pending.buffer(), copied->pending.stride(), target, plan.surface_width,
                         plan.surface_height);
    } else if (copied != nullptr) {
      record_texture_to_texture(encoder.get(), copied->texture.get(), target, plan.surface_width,
                                plan.surface_height);
    }

    // Nothing left to draw over a copied clip that is all there is.
    const bool pass_needed = copied == nullptr || draw_list_.size() > 1;
    // Load keeps what the copy wrote, and an opaque bottom over the whole surface overwrites every
    // pixel anyway. Every other case clears. A drawing with an empty scissor therefore still runs
    // a pass that clears the surface.
    const WGPULoadOp load = opaque_bottom != nullptr && whole_surface ? WGPULoadOp_Load : WGPULoadOp_Clear;
    // A default RenderPass is falsy, which makes the draw loop and the End call below do nothing.
    RenderPass pass = pass_needed ? begin_colour_pass(encoder.get(), view, load) : RenderPass{};

    if (pass && plan.scissor) {
      wgpuRenderPassEncoderSetScissorRect(pass.get(), plan.scissor->x, plan.scissor->y, plan.scissor->width,
                                          plan.scissor->height);
    }
    for (const std::string& id : draw_list_) {
      if (!draw || !pass) break;
      WGPURenderPipeline pipeline = nullptr;
      WGPUBindGroup group = nullptr;
      if (auto graph = graph_visuals_.find(id); graph != graph_visuals_.end() && graph->second.compiled) {
        pipeline = graph->second.compiled->render_pipeline.get();
        group = graph->second.bind_group.get();
      } else if (auto clip = clip_visuals_.find(id); clip != clip_visuals_.end()) {
        const ClipVisual& visual = clip->second;
        // opaque_bottom was found as the first clip in the list, so the first clip met here is
        // that same visual. Later drawings of the same id count as ordinary clips.
        const bool replaces = &visual == opaque_bottom;
        opaque_bottom = nullptr;  // only its first drawing lies at the bottom
        // The copied clip is already on the surface. exchange also clears copied, so the skip
        // happens once.
        if (replaces && std::exchange(copied, nullptr) != nullptr) continue;
        // The bottom clip uses the opaque pipeline; every other clip uses the quad pipeline.
        pipeline = replaces ? quad_.opaque_pipeline.get() : quad_.render_pipeline.get();
        // The pixel bind group is used only when the clip's quad maps its texels one-to-one onto
        // surface pixels.
        const bool texel_for_pixel = quad_is_pixel_aligned(visual.matrix, plan.surface_width, plan.surface_height,
                                                           visual.texture_width, visual.texture_height);
        group = texel_for_pixel ? visual.pixel_bind_group.get() : visual.bind_group.get();
      } else {
        continue;
      }
      wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline);
      wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, group, 0, nullptr);
      // Each entry is one draw of six vertices and one instance, with its own pipeline and bind
      // group at index 0.
      wgpuRenderPassEncoderDraw(pass.get(), 6, 1, 0, 0);
    }
    if (pass) wgpuRenderPassEncoderEnd(pass.get());
  }
  std::optional<DrawnFrameCopy> kept;
  // The frame-cache copy is recorded after the pass ends, into the same encoder, so it copies the
  // finished picture.
  if (keep) kept = record_drawn_frame_copy(*this, encoder.get(), target, plan.format, plan.scissor, *keep);
  // The read-back goes in the same submission as the uploads and the drawing.
  OffscreenSurface::PendingPresent readback = surface_->record_present(gpu_, encoder.get());
  CommandBuffer commands{wgpuCommandEncoderFinish(encoder.get(), nullptr)};
  // Pops the inner scopes around the recording. A recording with errors is never submitted.
  const ScopeResults recording = pop_scopes(gpu_);
  if (recording.clean()) {
    WGPUCommandBuffer raw_commands = commands.get();
    wgpuQueueSubmit(gpu_.raw_queue(), 1, &raw_commands);
  }
  // Upload memory goes back to the pool once its copy is submitted, or dropped.
  copied_uploads_.clear();

  ScopeResults scopes = pop_scopes(gpu_);
  // Errors from the recording replace the outer scopes' results, so a failed recording counts as a
  // failed frame.
  if (recording.oom) scopes.oom = recording.oom;
  if (recording.validation) scopes.validation = recording.validation;
  // The drawn-frame copy is stored only for a frame that presents cleanly.
  if (kept && scopes.clean()) store_drawn_frame_copy(*this, std::move(*kept));
  // The read-back is always queued, together with the verdict on whether the frame is fit to
  // present.
  surface_->queue_present(gpu_, std::move(readback), scopes.clean());
  if (!scopes.clean()) {
    std::fprintf(stderr, "render_locked: skipped presenting a frame (oom=%s validation=%s)\n",
                 describe_scope(scopes.oom).c_str(), describe_scope(scopes.validation).c_str());
  }
}

void GpuState::set_active_clips(std::vector<std::string> clip_ids, PresentWait wait) {
  {
    const RenderGuard guard = lock_render();
    activate_and_draw(guard, std::move(clip_ids));
  }
  settle(wait);
}

void GpuState::activate_and_draw(const RenderGuard& guard, std::vector<std::string> clip_ids,
                                 const std::optional<DrawnFrameKeep>& keep) {
  // The set has a transparent comparator, so the string keys can be looked up without copies while
  // visuals are pruned.
  const std::set<std::string, std::less<>> listed(clip_ids.begin(), clip_ids.end());
  {
    Hold hold(clip_visuals_mutex_);
    std::erase_if(clip_visuals_, [&](const auto& entry) { return !listed.contains(entry.first); });
  }
  {
    Hold hold(graph_visuals_mutex_);
    std::erase_if(graph_visuals_, [&](const auto& entry) { return !listed.contains(entry.first); });
  }
  std::vector<std::string> old;
  {
    Hold hold(draw_list_mutex_);
    // The previous list is moved into `old`, so its strings are destroyed only when this function
    // returns, after the draw-list lock is released.
    old = std::exchange(draw_list_, std::move(clip_ids));
  }
  // The new list is drawn under the caller's render lock, so no other drawing can run between the
  // swap and this frame.
  render_locked(guard, keep);
}

void GpuState::clear_draw_list() {
  std::vector<std::string> old;
  {
    Hold hold(draw_list_mutex_);
    // The draw-list lock is released before the render lock is taken, keeping the rule that the
    // render lock is never taken while another lock is held.
    old = std::exchange(draw_list_, {});
  }
  {
    const RenderGuard guard = lock_render();
    // The cleared preview holds the screen as a source frame does: the engine's drawings of the
    // timeline wait until the page asks for its picture, so the Media page never shows the
    // timeline's picture in place of the file it has selected.
    media_preview_holds_.store(true);
    render_locked(guard);
  }
  settle(PresentWait::Redraw);
}

void GpuState::upload_clip_frame(const std::string& clip_id, std::span<const std::uint8_t> pixels,
                                 std::uint32_t width, std::uint32_t height, const ClipTransform& transform,
                                 Fit fit, bool known_opaque) {
  // A frame that cannot fill its texture is a failed upload; checked here (sizes in 64 bits) so
  // that no short buffer is ever read.
  const std::uint64_t row = std::uint64_t{width} * 4;
  // The size is computed in 64 bits to avoid overflow. For example, width 2 and height 3 need
  // 2*4*3 = 24 bytes, and 23 bytes count as a failed upload.
  if (width == 0 || height == 0 || pixels.size() < row * height) {
    // An invalid lease makes upload_staged_clip_frame erase the clip's visual.
    upload_staged_clip_frame(clip_id, StagingLease{}, width, height, transform, fit, false);
    return;
  }
  StagingLease staged = staging_.acquire(width, height);
  // When no upload memory was acquired, the invalid lease goes on and the visual is dropped.
  if (staged.valid()) {
    for (std::uint32_t y = 0; y < height; ++y) {
      // Rows are copied one at a time because the staging stride may be wider than width*4.
      std::memcpy(staged.data() + std::size_t{y} * staged.stride(), pixels.data() + row * y, row);
    }
  }
  // known_opaque skips the per-pixel alpha check.
  const bool opaque = known_opaque || all_opaque(pixels.data(), width, height, static_cast<std::uint32_t>(row));
  upload_staged_clip_frame(clip_id, std::move(staged), width, height, transform, fit, opaque);
}

TextureSize GpuState::clip_upload_size(std::uint32_t frame_width, std::uint32_t frame_height,
                                       const ClipTransform& transform, bool fit_to_frame) {
  // The frame's shown size follows its orientation, so a frame turned a quarter turn is uploaded
  // against its swapped width and height.
  if (fit_to_frame) {
    const base::PictureOrientation& turn = transform.orientation;
    return gpu::clip_upload_size_on(frame_width, frame_height, turn.shown_width(frame_width, frame_height),
                                    turn.shown_height(frame_width, frame_height), transform);
  }
  // Without fit_to_frame, the canvas size, read under its own lock, is the area the upload is
  // sized for.
  const CanvasSize canvas = canvas_size();
  return gpu::clip_upload_size_on(frame_width, frame_height, canvas.width, canvas.height, transform);
}

StagingLease GpuState::stage_clip_frame(TextureSize size) { return staging_.acquire(size.width, size.height); }

void GpuState::upload_staged_clip_frame(const std::string& clip_id, StagingLease staged, std::uint32_t frame_width,
                                        std::uint32_t frame_height, const ClipTransform& transform, Fit fit,
                                        bool opaque) {
  // The render lock comes before the clip-visual lock, so the visual never changes while a frame
  // is being recorded.
  const RenderGuard guard = lock_render();
  Hold hold(clip_visuals_mutex_);
  if (!staged.valid() || frame_width == 0 || frame_height == 0) {
    clip_visuals_.erase(clip_id);
    return;
  }

  auto it = clip_visuals_.find(clip_id);
  // The texture's size is the staged size, which may differ from the frame's own size. A new id or
  // a new texture size builds new GPU objects, and an existing visual keeps its fit.
  const bool fresh = it == clip_visuals_.end() || it->second.texture_width != staged.width() ||
                     it->second.texture_height != staged.height();
  push_scopes(gpu_.raw());
  if (fresh) {
    ClipVisual made = create_clip_visual(gpu_.raw(), quad_, staged.width(), staged.height(), transform, fit);
    it = clip_visuals_.insert_or_assign(clip_id, std::move(made)).first;
  }
  ClipVisual& visual = it->second;
  visual.width = frame_width;
  visual.height = frame_height;
  visual.transform = transform;
  visual.opaque = opaque;
  write_visual_uniforms(visual);
  if (pop_scopes(gpu_).clean()) {
    // The pending lease is consumed by the next render_locked. A lease that arrives before then
    // replaces the older one.
    visual.pending = KeptLease(staging_, std::move(staged));
  } else {
    // Any GPU error while creating or updating the visual drops the whole visual, whether it was
    // new or existing.
    clip_visuals_.erase(it);
  }
}

void GpuState::show_media_preview(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                                  base::PictureOrientation orientation, PresentWait wait) {
  const std::string id(kMediaPreviewClipId);
  ClipTransform shown;
  shown.orientation = orientation;
  // upload_clip_frame takes and releases the render lock itself, and the lock is not re-entrant,
  // so the upload runs before the lock is taken here.
  upload_clip_frame(id, pixels, width, height, shown, Fit::Rectangle);
  {
    const RenderGuard guard = lock_render();
    media_preview_holds_.store(true);
    // A draw list of only this id also drops every other clip and graph visual.
    activate_and_draw(guard, {id});
  }
  settle(wait);
}

bool GpuState::set_timeline_clips(std::vector<std::string> clip_ids, PresentWait wait,
                                  const std::optional<DrawnFrameKeep>& keep) {
  {
    const RenderGuard guard = lock_render();
    // While a source frame holds the screen, nothing is drawn and there is no wait.
    if (media_preview_holds(guard)) return false;
    activate_and_draw(guard, std::move(clip_ids), keep);
  }
  settle(wait);
  return true;
}

bool GpuState::has_clip_visual(const std::string& clip_id) {
  Hold hold(clip_visuals_mutex_);
  return clip_visuals_.contains(clip_id);
}

Matrix4 GpuState::build_transform_matrix(std::uint32_t frame_width, std::uint32_t frame_height,
                                         const ClipTransform& transform, Fit fit) {
  MatrixInputs in;
  in.frame_width = frame_width;
  in.frame_height = frame_height;
  in.transform = transform;
  {
    Hold hold(preview_rect_mutex_);
    in.rect = preview_rect_;
  }
  // Fit::Rectangle marks the canvas as the rectangle. Every fit other than Fit::Canvas takes the
  // frame's shown size as the canvas.
  in.canvas_is_rect = fit == Fit::Rectangle;
  if (fit != Fit::Canvas) {
    in.canvas_width = transform.orientation.shown_width(frame_width, frame_height);
    in.canvas_height = transform.orientation.shown_height(frame_width, frame_height);
  } else {
    Hold hold(canvas_mutex_);
    in.canvas_width = canvas_.width;
    in.canvas_height = canvas_.height;
  }
  {
    Hold hold(config_mutex_);
    in.surface_width = config_.width;
    in.surface_height = config_.height;
  }
  return compute_transform_matrix(in);
}

void GpuState::write_visual_uniforms(ClipVisual& visual) {
  // The visual's stored matrix is also what render_locked reads for its cover, copy and
  // pixel-alignment checks.
  visual.matrix = build_transform_matrix(visual.width, visual.height, visual.transform, visual.fit);
  write_uniform_block(gpu_.raw_queue(), visual.uniform_buffer.get(), visual.matrix, visual.transform.opacity);
}

void GpuState::refresh_clip_transforms(const RenderGuard& /*guard*/) {
  Hold clips(clip_visuals_mutex_);
  Hold graphs(graph_visuals_mutex_);
  push_scopes(gpu_.raw());
  for (auto& [id, visual] : clip_visuals_) write_visual_uniforms(visual);
  for (auto& [id, visual] : graph_visuals_) {
    // Graph visuals are always placed with fit_to_frame false, that is on the canvas.
    const Matrix4 matrix = build_transform_matrix(visual.width, visual.height, visual.transform, false);
    write_graph_matrix(gpu_.raw_queue(), visual, matrix);
  }
  (void)pop_scopes(gpu_);  // a failed rewrite changes nothing worth reporting
}

void GpuState::resize_surface(std::uint32_t width, std::uint32_t height) {
  {
    const RenderGuard guard = lock_render();
    resize_and_draw(guard, width, height);
  }
  settle(PresentWait::Redraw);
}

void GpuState::resize_and_draw(const RenderGuard& guard, std::uint32_t width, std::uint32_t height) {
  {
    // The configuration lock stays held across configure, so readers never see a size the surface
    // was not given.
    Hold hold(config_mutex_);
    SurfaceConfig next = config_;
    // For example, a resize to 0x0 configures the surface as 1x1.
    next.width = std::max(width, 1U);
    next.height = std::max(height, 1U);
    if (auto configured = surface_->configure(gpu_, next); configured) {
      config_ = std::move(next);
    } else {
      // The surface keeps its previous size, and so does the configuration that placement reads.
      std::fprintf(stderr, "resize_surface: kept %ux%u: %s\n", config_.width, config_.height,
                   configured.error().c_str());
    }
  }
  // shown_size takes config_mutex_ itself, and the lock is not re-entrant, so this call must
  // follow the closed block above.
  frame_cache_.drop_unshown(shown_size());
  refresh_clip_transforms(guard);
  redraw_locked(guard);
}

CachedSize GpuState::shown_size() {
  // With a rectangle, the shown area is derived from its size. Without one, the surface size is
  // used, floored at 1 in each dimension.
  if (const std::optional<PreviewRect> rect = preview_rect()) return shown_area(rect->width, rect->height);
  const SurfaceConfig config = surface_config();
  return CachedSize{std::max(config.width, 1U), std::max(config.height, 1U)};
}

void GpuState::set_preview_rect_locked(float x, float y, float width, float height) {
  {
    Hold hold(preview_rect_mutex_);
    preview_rect_ = PreviewRect{x, y, width, height};
  }
  // Cached frames of the old shown size are dropped before the render lock is taken, since
  // shown_size needs only leaf locks.
  frame_cache_.drop_unshown(shown_size());
  {
    const RenderGuard guard = lock_render();
    refresh_clip_transforms(guard);
    redraw_locked(guard);
  }
  settle(PresentWait::Redraw);
}

void GpuState::set_canvas_size(std::uint32_t width, std::uint32_t height) {
  {
    Hold hold(canvas_mutex_);
    canvas_ = CanvasSize{width, height};
  }
  {
    const RenderGuard guard = lock_render();
    refresh_clip_transforms(guard);
    redraw_locked(guard);
  }
  settle(PresentWait::Redraw);
}

void GpuState::set_graph_visual(const RenderGuard& /*guard*/, const std::string& clip_id, GraphVisual visual) {
  Hold hold(graph_visuals_mutex_);
  // Any existing visual for the same id is replaced.
  graph_visuals_.insert_or_assign(clip_id, std::move(visual));
}

SurfaceConfig GpuState::surface_config() {
  Hold hold(config_mutex_);
  // Each snapshot is returned by value, so callers read it without holding the lock.
  return config_;
}

CanvasSize GpuState::canvas_size() {
  Hold hold(canvas_mutex_);
  return canvas_;
}

std::optional<PreviewRect> GpuState::preview_rect() {
  Hold hold(preview_rect_mutex_);
  return preview_rect_;
}

std::vector<std::string> GpuState::draw_list() {
  Hold hold(draw_list_mutex_);
  return draw_list_;
}

std::vector<std::string> GpuState::clip_visual_ids() {
  Hold hold(clip_visuals_mutex_);
  std::vector<std::string> ids;
  for (const auto& entry : clip_visuals_) ids.push_back(entry.first);
  return ids;
}

std::vector<std::string> GpuState::graph_visual_ids() {
  Hold hold(graph_visuals_mutex_);
  std::vector<std::string> ids;
  for (const auto& entry : graph_visuals_) ids.push_back(entry.first);
  return ids;
}

}  // namespace velto
