#include "webgpu/gpu_state.h"

#include <cstdio>
#include <set>
#include <variant>

namespace velto {

using namespace gpu;  // NOLINT: this file implements GpuState over the gpu layer

namespace {
using Hold = std::lock_guard<RankedMutex>;
}  // namespace

GpuState::GpuState(Parts parts)
    : gpu_(std::move(parts.gpu)),
      surface_(std::move(parts.surface)),
      quad_(std::move(parts.quad)),
      compile_results_(parts.events),
      config_(std::move(parts.surface_config)) {}

GpuState::~GpuState() = default;

RenderGuard GpuState::lock_render() { return RenderGuard(render_mutex_); }

void GpuState::render() {
  const RenderGuard guard = lock_render();
  render_locked(guard);
}

GpuState::ScissorPlan GpuState::scissor_plan() {
  ScissorPlan plan;
  std::optional<PreviewRect> rect;
  {
    Hold hold(preview_rect_mutex_);
    rect = preview_rect_;
  }
  plan.has_rect = rect.has_value();
  if (!rect) return plan;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  {
    Hold hold(config_mutex_);
    width = config_.width;
    height = config_.height;
  }
  plan.scissor = compute_scissor_rect(rect, width, height);
  return plan;
}

std::optional<ScissorRect> GpuState::preview_scissor_rect() { return scissor_plan().scissor; }

void GpuState::render_locked(const RenderGuard& /*guard*/) {
  const auto acquired = surface_->acquire();
  if (const auto* failure = std::get_if<AcquireFailure>(&acquired)) {
    std::fprintf(stderr, "failed to acquire next swap chain texture: %s\n", acquire_failure_name(*failure));
    return;
  }
  TextureView view{wgpuTextureCreateView(std::get<WGPUTexture>(acquired), nullptr)};
  push_scopes(gpu_.raw());
  // wgpu-native aborts the process when an invalid command buffer is submitted, so recording runs
  // in an inner pair of scopes of its own and a failed recording is never submitted. Its errors
  // count as the frame's.
  push_scopes(gpu_.raw());
  CommandEncoder encoder{wgpuDeviceCreateCommandEncoder(gpu_.raw(), nullptr)};
  const ScissorPlan plan = scissor_plan();
  {
    Hold clips(clip_visuals_mutex_);
    Hold graphs(graph_visuals_mutex_);
    Hold list(draw_list_mutex_);

    WGPURenderPassColorAttachment attachment{};
    attachment.view = view.get();
    attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    attachment.resolveTarget = nullptr;
    attachment.loadOp = WGPULoadOp_Clear;
    attachment.storeOp = WGPUStoreOp_Store;
    attachment.clearValue = WGPUColor{0.0, 0.0, 0.0, 1.0};
    WGPURenderPassDescriptor pass_desc{};
    pass_desc.colorAttachmentCount = 1;
    pass_desc.colorAttachments = &attachment;
    RenderPass pass{wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_desc)};

    if (plan.scissor) {
      wgpuRenderPassEncoderSetScissorRect(pass.get(), plan.scissor->x, plan.scissor->y, plan.scissor->width,
                                          plan.scissor->height);
    }
    // A rectangle whose scissor is empty (zero size, wholly off the surface) shows nothing:
    // drawing unclipped would spill the picture over the whole window.
    const bool draw = !plan.has_rect || plan.scissor.has_value();
    for (const std::string& id : draw_list_) {
      if (!draw) break;
      WGPURenderPipeline pipeline = nullptr;
      WGPUBindGroup group = nullptr;
      if (auto graph = graph_visuals_.find(id); graph != graph_visuals_.end() && graph->second.compiled) {
        pipeline = graph->second.compiled->render_pipeline.get();
        group = graph->second.bind_group.get();
      } else if (auto clip = clip_visuals_.find(id); clip != clip_visuals_.end()) {
        pipeline = quad_.render_pipeline.get();
        group = clip->second.bind_group.get();
      } else {
        continue;
      }
      wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline);
      wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, group, 0, nullptr);
      wgpuRenderPassEncoderDraw(pass.get(), 6, 1, 0, 0);
    }
    wgpuRenderPassEncoderEnd(pass.get());
  }
  CommandBuffer commands{wgpuCommandEncoderFinish(encoder.get(), nullptr)};
  const ScopeResults recording = pop_scopes(gpu_);
  if (recording.clean()) {
    WGPUCommandBuffer raw_commands = commands.get();
    wgpuQueueSubmit(gpu_.raw_queue(), 1, &raw_commands);
  }

  ScopeResults scopes = pop_scopes(gpu_);
  if (recording.oom) scopes.oom = recording.oom;
  if (recording.validation) scopes.validation = recording.validation;
  if (scopes.clean()) {
    surface_->present(gpu_);
  } else {
    std::fprintf(stderr, "render_locked: skipped presenting a frame (oom=%s validation=%s)\n",
                 describe_scope(scopes.oom).c_str(), describe_scope(scopes.validation).c_str());
  }
}

void GpuState::set_active_clips(std::vector<std::string> clip_ids) {
  const RenderGuard guard = lock_render();
  const std::set<std::string, std::less<>> keep(clip_ids.begin(), clip_ids.end());
  {
    Hold hold(clip_visuals_mutex_);
    std::erase_if(clip_visuals_, [&](const auto& entry) { return !keep.contains(entry.first); });
  }
  {
    Hold hold(graph_visuals_mutex_);
    std::erase_if(graph_visuals_, [&](const auto& entry) { return !keep.contains(entry.first); });
  }
  std::vector<std::string> old;
  {
    Hold hold(draw_list_mutex_);
    old = std::exchange(draw_list_, std::move(clip_ids));
  }
  render_locked(guard);
}

void GpuState::clear_draw_list() {
  std::vector<std::string> old;
  {
    Hold hold(draw_list_mutex_);
    old = std::exchange(draw_list_, {});
  }
  const RenderGuard guard = lock_render();
  render_locked(guard);
}

void GpuState::upload_clip_frame(const std::string& clip_id, std::span<const std::uint8_t> pixels,
                                 std::uint32_t width, std::uint32_t height, const ClipTransform& transform,
                                 bool fit_to_frame) {
  const RenderGuard guard = lock_render();
  Hold hold(clip_visuals_mutex_);

  // A frame that cannot fill its texture is a failed upload; checked here (sizes in 64 bits) so
  // that no short buffer ever reaches the queue.
  const std::uint64_t needed = std::uint64_t{width} * std::uint64_t{height} * 4;
  if (width == 0 || height == 0 || pixels.size() < needed) {
    clip_visuals_.erase(clip_id);
    return;
  }

  auto it = clip_visuals_.find(clip_id);
  const bool fresh = it == clip_visuals_.end() || it->second.width != width || it->second.height != height;
  push_scopes(gpu_.raw());
  if (fresh) {
    ClipVisual made = create_clip_visual(gpu_.raw(), quad_, width, height, transform, fit_to_frame);
    it = clip_visuals_.insert_or_assign(clip_id, std::move(made)).first;
  }
  ClipVisual& visual = it->second;
  visual.transform = transform;
  const Matrix4 matrix = build_transform_matrix(width, height, visual.transform, visual.fit_to_frame);
  write_frame_pixels(gpu_.raw_queue(), visual, pixels.first(static_cast<std::size_t>(needed)));
  write_uniform_block(gpu_.raw_queue(), visual.uniform_buffer.get(), matrix, visual.transform.opacity);
  const ScopeResults scopes = pop_scopes(gpu_);
  if (!scopes.clean()) clip_visuals_.erase(it);
}

void GpuState::show_media_preview(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                  std::uint32_t height) {
  const std::string id(kMediaPreviewClipId);
  upload_clip_frame(id, pixels, width, height, ClipTransform{}, true);
  set_active_clips({id});
}

bool GpuState::has_clip_visual(const std::string& clip_id) {
  Hold hold(clip_visuals_mutex_);
  return clip_visuals_.contains(clip_id);
}

Matrix4 GpuState::build_transform_matrix(std::uint32_t frame_width, std::uint32_t frame_height,
                                         const ClipTransform& transform, bool fit_to_frame) {
  MatrixInputs in;
  in.frame_width = frame_width;
  in.frame_height = frame_height;
  in.transform = transform;
  {
    Hold hold(preview_rect_mutex_);
    in.rect = preview_rect_;
  }
  if (fit_to_frame) {
    in.canvas_width = frame_width;
    in.canvas_height = frame_height;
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

void GpuState::write_visual_uniforms(const ClipVisual& visual) {
  const Matrix4 matrix = build_transform_matrix(visual.width, visual.height, visual.transform, visual.fit_to_frame);
  write_uniform_block(gpu_.raw_queue(), visual.uniform_buffer.get(), matrix, visual.transform.opacity);
}

void GpuState::refresh_clip_transforms(const RenderGuard& /*guard*/) {
  Hold hold(clip_visuals_mutex_);
  push_scopes(gpu_.raw());
  for (const auto& [id, visual] : clip_visuals_) write_visual_uniforms(visual);
  (void)pop_scopes(gpu_);  // a failed rewrite changes nothing worth reporting
}

void GpuState::resize_surface(std::uint32_t width, std::uint32_t height) {
  const RenderGuard guard = lock_render();
  {
    Hold hold(config_mutex_);
    SurfaceConfig next = config_;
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
  refresh_clip_transforms(guard);
  render_locked(guard);
}

void GpuState::set_preview_rect_locked(float x, float y, float width, float height) {
  {
    Hold hold(preview_rect_mutex_);
    preview_rect_ = PreviewRect{x, y, width, height};
  }
  const RenderGuard guard = lock_render();
  refresh_clip_transforms(guard);
  render_locked(guard);
}

void GpuState::set_canvas_size(std::uint32_t width, std::uint32_t height) {
  {
    Hold hold(canvas_mutex_);
    canvas_ = CanvasSize{width, height};
  }
  const RenderGuard guard = lock_render();
  refresh_clip_transforms(guard);
  render_locked(guard);
}

void GpuState::set_graph_visual(const RenderGuard& /*guard*/, const std::string& clip_id, GraphVisual visual) {
  Hold hold(graph_visuals_mutex_);
  graph_visuals_.insert_or_assign(clip_id, std::move(visual));
}

SurfaceConfig GpuState::surface_config() {
  Hold hold(config_mutex_);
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
