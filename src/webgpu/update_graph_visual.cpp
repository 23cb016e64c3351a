/*
 * Keeps one GraphVisual per clip id in GpuState's graph visuals, holding the GPU objects a
 * compiled node graph draws with. update_graph_visual compiles the graph outside the render lock
 * and returns validation errors before touching the map. Under the lock it rebuilds the visual
 * when the clip is new or its size or compiled graph changed. It then queues writes for the frame
 * pixels, the audio texels and the packed uniforms. When the error scopes report a GPU error, it
 * erases the visual instead of keeping it.
 */
#include "webgpu/update_graph_visual.h"

#include "webgpu/error_scopes.h"
#include "webgpu/graph_compile.h"
#include "webgpu/pipeline_objects.h"

#include <array>

namespace velto::gpu {

namespace {

using VisualMap = std::map<std::string, GraphVisual>;

// These textures are filled only by queue writes and read only by shaders, hence CopyDst and
// TextureBinding.
Texture make_texture(WGPUDevice device, const char* label, WGPUTextureFormat format, std::uint32_t width,
                     std::uint32_t height) {
  return make_texture_2d(device, label, WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding, format, width,
                         height);
}

// Clamp, and any value not matched, ends at ClampToEdge.
WGPUAddressMode address_mode(model::TextureWrap wrap) {
  switch (wrap) {
    case model::TextureWrap::Repeat:
      return WGPUAddressMode_Repeat;
    case model::TextureWrap::Mirror:
      return WGPUAddressMode_MirrorRepeat;
    case model::TextureWrap::Clamp:
      break;
  }
  return WGPUAddressMode_ClampToEdge;
}

// Each helper sets only the binding and one resource field, leaving the other entry fields zeroed.
WGPUBindGroupEntry sampler_at(std::uint32_t binding, const Sampler& sampler) {
  WGPUBindGroupEntry entry{};
  entry.binding = binding;
  entry.sampler = sampler.get();
  return entry;
}

WGPUBindGroupEntry view_at(std::uint32_t binding, const TextureView& view) {
  WGPUBindGroupEntry entry{};
  entry.binding = binding;
  entry.textureView = view.get();
  return entry;
}

// New GPU objects for the clip at this size and pipeline. Samplers and views live on in the bind group.
GraphVisual build_visual(WGPUDevice device, std::shared_ptr<const CompiledGraph> compiled, std::uint32_t width,
                         std::uint32_t height) {
  GraphVisual visual;
  visual.width = width;
  visual.height = height;
  // One view of this texture is bound to every image slot, so all slots sample the same clip
  // frame, each through its own sampler.
  visual.frame_texture =
      make_texture(device, "GraphVisual texture", WGPUTextureFormat_RGBA8UnormSrgb, width, height);
  const TextureView frame_view{wgpuTextureCreateView(visual.frame_texture.get(), nullptr)};

  visual.uniform_buffer = make_uniform_buffer(device, "GraphVisual uniform buffer", compiled->uniform_size);

  std::vector<Sampler> samplers;
  std::vector<TextureView> views;
  std::vector<WGPUBindGroupEntry> entries;
  // Reserves one sampler per image slot plus two per audio slot, and two views per audio slot; for
  // 2 image slots and 1 audio slot that is 4 samplers and 2 views. The views reservation also
  // keeps spectrum_view valid when the waveform view is emplaced after it.
  samplers.reserve(compiled->textures.size() + 2 * compiled->audio.size());
  views.reserve(2 * compiled->audio.size());

  // The uniform buffer always sits at binding 0.
  WGPUBindGroupEntry uniforms{};
  uniforms.binding = 0;
  uniforms.buffer = visual.uniform_buffer.get();
  uniforms.offset = 0;
  uniforms.size = WGPU_WHOLE_SIZE;
  entries.push_back(uniforms);

  for (const auto& slot : compiled->textures) {
    const WGPUFilterMode filter =
        slot.filter == model::TextureFilter::Nearest ? WGPUFilterMode_Nearest : WGPUFilterMode_Linear;
    samplers.push_back(make_sampler(device, "GraphVisual sampler", address_mode(slot.wrap), filter));
    // Each sampler sits one binding below its texture. An image slot at binding 3 puts its sampler
    // at 2.
    entries.push_back(sampler_at(slot.binding - 1, samplers.back()));
    entries.push_back(view_at(slot.binding, frame_view));
  }
  for (const auto& slot : compiled->audio) {
    AudioTextures textures;
    textures.spectrum = make_texture(device, "InputAudio spectrum texture", WGPUTextureFormat_RGBA8Unorm,
                                     kSpectrumTexels, 1);
    textures.waveform = make_texture(device, "InputAudio waveform texture", WGPUTextureFormat_RGBA8Unorm,
                                     kWaveformTexels, 1);
    views.emplace_back(wgpuTextureCreateView(textures.spectrum.get(), nullptr));
    const TextureView& spectrum_view = views.back();
    views.emplace_back(wgpuTextureCreateView(textures.waveform.get(), nullptr));
    const TextureView& waveform_view = views.back();
    samplers.push_back(make_sampler(device, "InputAudio analysis sampler", WGPUAddressMode_ClampToEdge,
                                    WGPUFilterMode_Linear));
    entries.push_back(sampler_at(slot.spectrum_binding - 1, samplers.back()));
    entries.push_back(view_at(slot.spectrum_binding, spectrum_view));
    samplers.push_back(make_sampler(device, "InputAudio analysis sampler", WGPUAddressMode_ClampToEdge,
                                    WGPUFilterMode_Linear));
    entries.push_back(sampler_at(slot.waveform_binding - 1, samplers.back()));
    entries.push_back(view_at(slot.waveform_binding, waveform_view));
    visual.audio_textures.insert_or_assign(slot.node_id, std::move(textures));
  }

  WGPUBindGroupDescriptor group_desc{};
  group_desc.label = view_of("GraphVisual bind group");
  group_desc.layout = compiled->bind_group_layout.get();
  group_desc.entryCount = entries.size();
  group_desc.entries = entries.data();
  // There is no null check here. build_visual runs inside the error scopes pushed in
  // update_graph_visual, and their pop decides whether the visual is kept.
  visual.bind_group.reset(wgpuDeviceCreateBindGroup(device, &group_desc));
  visual.compiled = std::move(compiled);
  return visual;
}

// bytesPerRow is an unpadded width × 4, as queue texture writes allow. `texels` must hold width ×
// height × 4 bytes.
void write_texture(WGPUQueue queue, const Texture& texture, std::span<const std::uint8_t> texels,
                   std::uint32_t width, std::uint32_t height) {
  WGPUTexelCopyTextureInfo destination{};
  destination.texture = texture.get();
  destination.mipLevel = 0;
  destination.origin = {0, 0, 0};
  destination.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferLayout layout{};
  layout.offset = 0;
  layout.bytesPerRow = width * 4;
  layout.rowsPerImage = height;
  const WGPUExtent3D size{width, height, 1};
  wgpuQueueWriteTexture(queue, &destination, texels.data(), texels.size(), &layout, &size);
}

// Slots without textures in the visual are skipped. A track with no analysis is written from an
// empty span, with 0.0 passed for the spectrum and 0.5 for the waveform.
void write_audio_textures(WGPUQueue queue, const GraphVisual& visual, const AudioAnalyses& analyses) {
  // Gives the empty spans something to point at that outlives the loop.
  static const std::vector<float> kNoValues;
  for (const auto& slot : visual.compiled->audio) {
    const auto textures = visual.audio_textures.find(slot.node_id);
    if (textures == visual.audio_textures.end()) continue;
    const auto analysis = analyses.find(slot.track_id);
    std::span<const float> spectrum = kNoValues;
    std::span<const float> waveform = kNoValues;
    if (analysis != analyses.end()) {
      spectrum = analysis->second.spectrum;
      waveform = analysis->second.waveform;
    }
    write_texture(queue, textures->second.spectrum, analysis_texels(spectrum, kSpectrumTexels, 0.0F),
                  kSpectrumTexels, 1);
    write_texture(queue, textures->second.waveform, analysis_texels(waveform, kWaveformTexels, 0.5F),
                  kWaveformTexels, 1);
  }
}

}  // namespace

std::vector<model::ValidationError> update_graph_visual(GpuState& state, const std::string& clip_id,
                                                        const model::NodeGraph& graph,
                                                        std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                        std::uint32_t height, const ClipTransform& transform,
                                                        float time_x, float time_y, const AudioAnalyses& analyses) {
  // Compiling comes before the render lock is taken, so a graph with errors returns with no visual
  // changed.
  GraphCompile compile = compile_graph_pipeline(state, graph);
  if (!compile.ok()) return std::move(compile.errors);
  std::shared_ptr<const CompiledGraph> compiled = std::move(compile.compiled);

  // The guard is held to the end of the function and covers all map and queue work.
  const RenderGuard guard = state.lock_render();
  state.with_graph_visuals(guard, [&](VisualMap& visuals) {
    // Checked before any GPU call (sizes in 64 bits) so that no short buffer reaches the queue.
    const std::uint64_t needed = std::uint64_t{width} * std::uint64_t{height} * 4;
    // For example, 1920 × 1080 needs 8,294,400 bytes. In 32 bits, 65536 × 65536 × 4 would wrap to
    // 0. A zero size or a short buffer drops the clip's visual.
    if (width == 0 || height == 0 || pixels.size() < needed) {
      visuals.erase(clip_id);
      return;
    }
    const WGPUDevice device = state.gpu().raw();
    const WGPUQueue queue = state.gpu().raw_queue();

    auto it = visuals.find(clip_id);
    // Compiled graphs are compared by pointer, so a compile that returns the same shared object
    // keeps the existing visual.
    const bool rebuild = it == visuals.end() || it->second.width != width || it->second.height != height ||
                         it->second.compiled != compiled;
    // The scopes are pushed before any rebuild, so errors from creating the objects count as well
    // as errors from the writes.
    push_scopes(device);
    if (rebuild) it = visuals.insert_or_assign(clip_id, build_visual(device, compiled, width, height)).first;
    GraphVisual& visual = it->second;
    // The transform is stored on every call, even when nothing is rebuilt.
    visual.transform = transform;

    GraphFrameValues frame;
    frame.transform = state.build_transform_matrix(width, height, transform, false);
    frame.opacity = transform.opacity;
    frame.time_seconds = time_x;
    frame.time_frames = time_y;

    // Bytes past width × height × 4 are cut off, so the write matches the texture exactly.
    write_texture(queue, visual.frame_texture, pixels.first(static_cast<std::size_t>(needed)), width, height);
    write_audio_textures(queue, visual, analyses);
    const std::vector<std::byte> uniforms = pack_graph_uniforms(*visual.compiled, graph, frame, analyses);
    wgpuQueueWriteBuffer(queue, visual.uniform_buffer.get(), 0, uniforms.data(), uniforms.size());

    // Erasing the visual leaves no entry, so the next call rebuilds it from scratch.
    if (!pop_scopes(state.gpu()).clean()) visuals.erase(it);
  });
  // An empty list means the graph compiled, even when the visual was erased above.
  return {};
}

}  // namespace velto::gpu
