#include "webgpu/composite_into_cache.h"

#include <webgpu/wgpu.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "webgpu/cache_sources.h"
#include "webgpu/error_scopes.h"
#include "webgpu/gpu_state.h"
#include "webgpu/pipeline_objects.h"
#include "webgpu/quad_shader.h"

namespace velto::gpu {

namespace {

using Hold = std::lock_guard<RankedMutex>;

// Composites submitted and not yet known to be finished, at most: enough to keep the GPU busy
// while the next frame is decoded, few enough that a frame the frame loop draws meanwhile waits
// behind no more than this.
constexpr std::size_t kCompositesInFlight = 2;

// A frame for a new picture of `width` × `height`: a spare of the cache (FrameCache::take_spare),
// its texture, bind group and uniform buffer reused, or, unless `spare_only`, a new one (null
// otherwise). The caller runs it between error scopes.
std::shared_ptr<CachedFrame> frame_for(GpuState& state, CachedSize canvas, std::uint32_t width, std::uint32_t height,
                                       bool spare_only) {
  std::shared_ptr<CachedFrame> frame = state.frame_cache().take_spare(CachedSize{width, height});
  if (!frame && spare_only) return nullptr;
  const bool made = !frame;
  if (made) {
    frame = std::make_shared<CachedFrame>();
    frame->width = width;
    frame->height = height;
    frame->texture = make_texture_2d(
        state.gpu().raw(), "FrameCache composited texture",
        WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst,
        kCacheFrameFormat, width, height);
  }
  frame->canvas_width = canvas.width;
  frame->canvas_height = canvas.height;
  if (made) {
    const TextureView view{wgpuTextureCreateView(frame->texture.get(), nullptr)};
    frame->uniform_buffer =
        make_uniform_buffer(state.gpu().raw(), "FrameCache presentation uniform buffer", kUniformBlockBytes);
    frame->bind_group = make_quad_bind_group(state.gpu().raw(), state.quad(), view.get(), state.quad().sampler.get(),
                                             frame->uniform_buffer.get());
  }
  return frame;
}

// The quad pipelines into the composited frames' format; the caller runs it between error scopes.
void ensure_pipelines(WGPUDevice device, const QuadPipeline& quad, CacheSources& cache) {
  if (cache.pipelines) return;
  const ShaderModule shader = make_wgsl_module(device, kQuadShaderWgsl, "FrameCache shader");
  const PipelineLayout layout =
      make_single_group_layout(device, quad.bind_group_layout.get(), "FrameCache pipeline layout");
  CachePipelines made;
  made.blended = make_blended_render_pipeline(device, kCacheFrameFormat, shader.get(), layout.get(),
                                              "FrameCache render pipeline");
  made.opaque = make_render_pipeline(device, kCacheFrameFormat, shader.get(), layout.get(),
                                     "FrameCache opaque render pipeline", nullptr);
  if (made.blended && made.opaque) cache.pipelines = std::move(made);
}

// Waits, outside every lock, until no more than kCompositesInFlight - 1 composites are in flight.
void wait_for_room_in_flight(const GpuDevice& gpu, CacheSources& cache) {
  std::optional<WGPUSubmissionIndex> oldest;
  {
    Hold hold(cache.mutex);
    if (cache.in_flight.size() >= kCompositesInFlight) {
      oldest = cache.in_flight.front();
      cache.in_flight.pop_front();
    }
  }
  if (oldest) wgpuDevicePoll(gpu.raw(), true, &*oldest);
}

bool covers_canvas(const CacheSource& source, std::uint32_t width, std::uint32_t height) {
  return quad_covers(source.matrix, width, height, ScissorRect{0, 0, width, height});
}

// A bottom frame still in upload memory that draws exactly its own texels is copied into the
// composite instead of drawn.
bool copies_into_composite(const CacheSource& source, std::uint32_t width, std::uint32_t height) {
  return source.staged.valid() && copies_onto_target(source.opaque, source.transform.opacity, source.matrix,
                                                     source.texture_width, source.texture_height, width, height);
}

WGPUBuffer unmapped_buffer(StagingPool& staging, CacheSource& source) {
  if (source.staged_buffer == nullptr) source.staged_buffer = staging.unmap_for_copy(source.staged);
  return source.staged_buffer;
}

}  // namespace

void composite_into_cache(GpuState& state, std::int64_t index, const std::vector<std::string>& clip_ids,
                          std::uint32_t canvas_width, std::uint32_t canvas_height) {
  const CachedSize canvas{std::max(canvas_width, 1U), std::max(canvas_height, 1U)};
  // The sources are placed on the canvas in clip space, so they draw the same picture into a
  // frame of any size: the one the preview shows.
  const CachedSize size = cached_frame_size(canvas, state.shown_size());
  const std::uint32_t width = size.width;
  const std::uint32_t height = size.height;
  const std::uint64_t cost = std::uint64_t{width} * std::uint64_t{height} * 4U;
  const std::uint64_t clears = state.frame_cache().clear_count();
  if (!state.frame_cache().has_room(cost)) return;
  const GpuDevice& gpu = state.gpu();
  CacheSources& cache = state.cache_sources();
  wait_for_room_in_flight(gpu, cache);

  const RenderGuard guard = state.lock_render();
  Hold hold(cache.mutex);
  {
    const std::set<std::string, std::less<>> keep(clip_ids.begin(), clip_ids.end());
    for (auto it = cache.sources.begin(); it != cache.sources.end();) {
      if (keep.contains(it->first)) {
        ++it;
        continue;
      }
      if (it->second.staged_buffer != nullptr) cache.retired.push_back(std::move(it->second.staged));
      it = cache.sources.erase(it);
    }
  }
  // The sources in drawing order, an id without a source skipped.
  std::vector<std::pair<const std::string*, CacheSource*>> drawn;
  for (const std::string& id : clip_ids) {
    auto found = cache.sources.find(id);
    if (found != cache.sources.end()) drawn.emplace_back(&found->first, &found->second);
  }
  CacheSource* copied = nullptr;
  if (!drawn.empty() && copies_into_composite(*drawn.front().second, width, height) &&
      std::count(clip_ids.begin(), clip_ids.end(), *drawn.front().first) == 1) {
    copied = drawn.front().second;
  }

  StagingPool& staging = state.staging();
  push_scopes(gpu.raw());
  ensure_pipelines(gpu.raw(), state.quad(), cache);
  std::shared_ptr<CachedFrame> frame = frame_for(state, canvas, width, height, false);
  TextureView view{wgpuTextureCreateView(frame->texture.get(), nullptr)};
  // wgpu-native aborts the process on the submission of an invalid command buffer, so recording
  // runs in a pair of scopes of its own and a failed recording is never submitted.
  push_scopes(gpu.raw());
  CommandEncoder encoder{wgpuDeviceCreateCommandEncoder(gpu.raw(), nullptr)};
  // The new frames go into the sources' textures first (or into the composite itself).
  std::vector<CacheSource*> uploaded;
  for (auto& [id, source] : drawn) {
    if (source == copied || !source->staged.valid() || source->texture_current) continue;
    if (!source->visual || source->visual->texture_width != source->texture_width ||
        source->visual->texture_height != source->texture_height) {
      source->visual = create_clip_visual(gpu.raw(), state.quad(), source->texture_width, source->texture_height,
                                          source->transform, Fit::Canvas);
    }
    record_buffer_copy(encoder.get(), unmapped_buffer(staging, *source), source->staged.stride(),
                       source->visual->texture.get(), source->texture_width, source->texture_height);
    uploaded.push_back(source);
  }
  if (copied != nullptr) {
    record_buffer_copy(encoder.get(), unmapped_buffer(staging, *copied), copied->staged.stride(),
                       frame->texture.get(), width, height);
  }
  const bool pass_needed = copied == nullptr || drawn.size() > 1;
  if (pass_needed && cache.pipelines) {
    const WGPULoadOp load = copied != nullptr ? WGPULoadOp_Load : WGPULoadOp_Clear;
    RenderPass pass = begin_colour_pass(encoder.get(), view.get(), load);
    // As on the direct path: an opaque bottom frame covering the canvas needs no blending, and a
    // frame drawn texel for pixel reads one texel instead of four.
    bool bottom = true;
    for (auto& [id, source] : drawn) {
      const bool first = std::exchange(bottom, false);
      if (first && source == copied) continue;
      if (!source->visual || (!source->texture_current && source->staged_buffer == nullptr)) continue;
      ClipVisual& visual = *source->visual;
      write_uniform_block(gpu.raw_queue(), visual.uniform_buffer.get(), source->matrix, source->transform.opacity);
      const bool replaces = first && source->opaque && source->transform.opacity >= 1.0F &&
                            covers_canvas(*source, width, height);
      const bool texel_for_pixel =
          quad_is_pixel_aligned(source->matrix, width, height, visual.texture_width, visual.texture_height);
      WGPURenderPipeline pipeline = replaces ? cache.pipelines->opaque.get() : cache.pipelines->blended.get();
      WGPUBindGroup group = texel_for_pixel ? visual.pixel_bind_group.get() : visual.bind_group.get();
      wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline);
      wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, group, 0, nullptr);
      wgpuRenderPassEncoderDraw(pass.get(), 6, 1, 0, 0);
    }
    wgpuRenderPassEncoderEnd(pass.get());
  }
  CommandBuffer commands{wgpuCommandEncoderFinish(encoder.get(), nullptr)};
  const ScopeResults recording = pop_scopes(gpu);
  if (recording.clean() && (!pass_needed || cache.pipelines)) {
    WGPUCommandBuffer raw_commands = commands.get();
    cache.in_flight.push_back(wgpuQueueSubmitForIndex(gpu.raw_queue(), 1, &raw_commands));
  }
  const ScopeResults scopes = pop_scopes(gpu);
  const bool stored = recording.clean() && scopes.clean() && (!pass_needed || cache.pipelines);

  // Upload memory copied into a texture goes back to the pool; the frame copied into the
  // composite keeps its memory for another copy. Nothing of a failed composite is kept.
  for (StagingLease& lease : cache.retired) staging.recycle(std::move(lease));
  cache.retired.clear();
  for (CacheSource* source : uploaded) {
    staging.recycle(std::move(source->staged));
    source->staged_buffer = nullptr;
    source->texture_current = stored;
  }
  if (!stored) {
    if (copied != nullptr) {
      staging.recycle(std::move(copied->staged));
      copied->staged_buffer = nullptr;
    }
    std::erase_if(cache.sources, [](const auto& entry) {
      return !entry.second.texture_current && !entry.second.staged.valid();
    });
    return;  // the frame's resources go with it
  }
  (void)state.frame_cache().insert_unless_cleared(index, std::move(frame), clears);
}

namespace {

bool whole(float value) noexcept { return std::isfinite(value) && std::floor(value) == value; }

}  // namespace

std::optional<DrawnFrameCopy> record_drawn_frame_copy(GpuState& state, WGPUCommandEncoder encoder, WGPUTexture target,
                                                      WGPUTextureFormat format, const std::optional<ScissorRect>& area,
                                                      const DrawnFrameKeep& keep) {
  if (format != kCacheFrameFormat || !area) return std::nullopt;
  const std::optional<PreviewRect> rect = state.preview_rect();
  if (!rect || !whole(rect->x) || !whole(rect->y) || !whole(rect->width) || !whole(rect->height) || rect->x < 0.0F ||
      rect->y < 0.0F) {
    return std::nullopt;
  }
  const ScissorRect drawn{static_cast<std::uint32_t>(rect->x), static_cast<std::uint32_t>(rect->y),
                          static_cast<std::uint32_t>(rect->width), static_cast<std::uint32_t>(rect->height)};
  const CachedSize canvas{std::max(keep.canvas_width, 1U), std::max(keep.canvas_height, 1U)};
  const CachedSize size = cached_frame_size(canvas, state.shown_size());
  if (*area != drawn || size != CachedSize{drawn.width, drawn.height}) return std::nullopt;
  const std::uint64_t cost = std::uint64_t{size.width} * size.height * 4U;
  FrameCache& cache = state.frame_cache();
  const std::uint64_t clears = cache.clear_count();
  if (keep.over_earlier ? !cache.make_room_below(keep.index, cost, false) : !cache.has_room(cost)) return std::nullopt;

  const GpuDevice& gpu = state.gpu();
  push_scopes(gpu.raw());
  std::shared_ptr<CachedFrame> frame = frame_for(state, canvas, size.width, size.height, keep.into_spare_only);
  if (!pop_scopes(gpu).clean() || !frame) return std::nullopt;
  WGPUTexelCopyTextureInfo source{};
  source.texture = target;
  source.origin = WGPUOrigin3D{drawn.x, drawn.y, 0};
  source.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyTextureInfo destination{};
  destination.texture = frame->texture.get();
  destination.aspect = WGPUTextureAspect_All;
  const WGPUExtent3D extent{size.width, size.height, 1};
  wgpuCommandEncoderCopyTextureToTexture(encoder, &source, &destination, &extent);
  return DrawnFrameCopy{keep.index, std::move(frame), clears};
}

void store_drawn_frame_copy(GpuState& state, DrawnFrameCopy copy) {
  (void)state.frame_cache().insert_unless_cleared(copy.index, std::move(copy.frame), copy.clears);
}

void wait_for_composites(GpuState& state) {
  CacheSources& cache = state.cache_sources();
  std::optional<WGPUSubmissionIndex> newest;
  {
    Hold hold(cache.mutex);
    if (!cache.in_flight.empty()) newest = cache.in_flight.back();
    cache.in_flight.clear();
  }
  if (newest) wgpuDevicePoll(state.gpu().raw(), true, &*newest);
}

}  // namespace velto::gpu
