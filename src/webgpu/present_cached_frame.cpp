#include "webgpu/present_cached_frame.h"

#include <cstdio>
#include <memory>
#include <variant>

#include "webgpu/error_scopes.h"
#include "webgpu/gpu_state.h"
#include "webgpu/pipeline_objects.h"

namespace velto::gpu {

namespace {

// Keeps the cached frame as the one shown, then draws and presents it under the render lock; false
// (nothing drawn or kept) while a media-page source frame holds the screen.
bool draw_cached_frame(GpuState& state, std::shared_ptr<const CachedFrame> frame) {
  const Matrix4 matrix = state.build_transform_matrix(frame->width, frame->height, ClipTransform{}, true);

  const RenderGuard guard = state.lock_render();
  if (state.media_preview_holds(guard)) return false;
  state.keep_shown_cached_frame(guard, frame);
  draw_cached_frame_locked(state, guard, *frame, matrix);
  return true;
}

}  // namespace

void draw_cached_frame_locked(GpuState& state, const RenderGuard& /*guard*/, const CachedFrame& frame,
                              const Matrix4& matrix) {
  const GpuDevice& gpu = state.gpu();
  write_uniform_block(gpu.raw_queue(), frame.uniform_buffer.get(), matrix, 1.0F);
  const auto acquired = state.surface().acquire();
  if (const auto* failure = std::get_if<AcquireFailure>(&acquired)) {
    std::fprintf(stderr, "failed to acquire next swap chain texture: %s\n", acquire_failure_name(*failure));
    return;
  }
  TextureView view{wgpuTextureCreateView(std::get<WGPUTexture>(acquired), nullptr)};
  push_scopes(gpu.raw());
  // As in render_locked: a failed recording is never submitted (wgpu-native would abort).
  push_scopes(gpu.raw());
  CommandEncoder encoder{wgpuDeviceCreateCommandEncoder(gpu.raw(), nullptr)};
  const bool has_rect = state.preview_rect().has_value();
  const std::optional<ScissorRect> scissor = state.preview_scissor_rect();
  {
    RenderPass pass = begin_colour_pass(encoder.get(), view.get(), WGPULoadOp_Clear);
    if (scissor) wgpuRenderPassEncoderSetScissorRect(pass.get(), scissor->x, scissor->y, scissor->width, scissor->height);
    // A rectangle whose scissor is empty shows nothing, as on the direct path.
    if (!has_rect || scissor) {
      wgpuRenderPassEncoderSetPipeline(pass.get(), state.quad().render_pipeline.get());
      wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, frame.bind_group.get(), 0, nullptr);
      wgpuRenderPassEncoderDraw(pass.get(), 6, 1, 0, 0);
    }
    wgpuRenderPassEncoderEnd(pass.get());
  }
  CommandBuffer commands{wgpuCommandEncoderFinish(encoder.get(), nullptr)};
  const ScopeResults recording = pop_scopes(gpu);
  if (recording.clean()) {
    WGPUCommandBuffer raw_commands = commands.get();
    wgpuQueueSubmit(gpu.raw_queue(), 1, &raw_commands);
  }
  ScopeResults scopes = pop_scopes(gpu);
  if (recording.oom) scopes.oom = recording.oom;
  if (recording.validation) scopes.validation = recording.validation;
  if (scopes.clean()) {
    state.surface().present(gpu);
  } else {
    std::fprintf(stderr, "present_cached_frame: skipped presenting a frame (oom=%s validation=%s)\n",
                 describe_scope(scopes.oom).c_str(), describe_scope(scopes.validation).c_str());
  }
}

bool present_cached_frame(GpuState& state, std::int64_t index) {
  std::shared_ptr<const CachedFrame> frame = state.frame_cache().get(index, state.shown_size());
  if (!frame) return false;
  // A source frame that holds the screen stays: the cached frame counts as shown, so that nothing
  // is decoded for a picture that would not be drawn either.
  if (!draw_cached_frame(state, std::move(frame))) return true;
  // As the direct path does by default: the frame has reached the sink when this returns, so the
  // frame-ready that follows never runs ahead of the picture.
  state.surface().wait_presented();
  return true;
}

}  // namespace velto::gpu
