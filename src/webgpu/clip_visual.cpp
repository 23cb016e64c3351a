#include "webgpu/clip_visual.h"

#include <cstring>

namespace velto::gpu {

std::array<std::byte, kUniformBlockBytes> pack_uniform_block(const Matrix4& matrix, float opacity) noexcept {
  std::array<float, 20> floats{};
  std::memcpy(floats.data(), matrix.data(), sizeof(float) * 16);
  floats[16] = opacity;
  std::array<std::byte, kUniformBlockBytes> block{};
  static_assert(sizeof(floats) == kUniformBlockBytes);
  std::memcpy(block.data(), floats.data(), block.size());
  return block;
}

ClipVisual create_clip_visual(WGPUDevice device, const QuadPipeline& quad, std::uint32_t width,
                              std::uint32_t height, const ClipTransform& transform, bool fit_to_frame) {
  ClipVisual visual;
  visual.width = width;
  visual.height = height;
  visual.transform = transform;
  visual.fit_to_frame = fit_to_frame;

  WGPUTextureDescriptor texture_desc{};
  texture_desc.label = view_of("ClipVisual texture");
  texture_desc.usage = WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding;
  texture_desc.dimension = WGPUTextureDimension_2D;
  texture_desc.size = {width, height, 1};
  texture_desc.format = WGPUTextureFormat_RGBA8UnormSrgb;
  texture_desc.mipLevelCount = 1;
  texture_desc.sampleCount = 1;
  visual.texture.reset(wgpuDeviceCreateTexture(device, &texture_desc));
  TextureView view{wgpuTextureCreateView(visual.texture.get(), nullptr)};

  WGPUBufferDescriptor buffer_desc{};
  buffer_desc.label = view_of("ClipVisual uniform buffer");
  buffer_desc.usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst;
  buffer_desc.size = kUniformBlockBytes;
  buffer_desc.mappedAtCreation = false;
  visual.uniform_buffer.reset(wgpuDeviceCreateBuffer(device, &buffer_desc));

  std::array<WGPUBindGroupEntry, 3> entries{};
  entries[0].binding = 0;
  entries[0].textureView = view.get();
  entries[1].binding = 1;
  entries[1].sampler = quad.sampler.get();
  entries[2].binding = 2;
  entries[2].buffer = visual.uniform_buffer.get();
  entries[2].offset = 0;
  entries[2].size = WGPU_WHOLE_SIZE;
  WGPUBindGroupDescriptor group_desc{};
  group_desc.layout = quad.bind_group_layout.get();
  group_desc.entryCount = entries.size();
  group_desc.entries = entries.data();
  visual.bind_group.reset(wgpuDeviceCreateBindGroup(device, &group_desc));
  return visual;  // the bind group keeps the view alive
}

void write_frame_pixels(WGPUQueue queue, const ClipVisual& visual, std::span<const std::uint8_t> pixels) {
  WGPUTexelCopyTextureInfo destination{};
  destination.texture = visual.texture.get();
  destination.mipLevel = 0;
  destination.origin = {0, 0, 0};
  destination.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferLayout layout{};
  layout.offset = 0;
  layout.bytesPerRow = visual.width * 4;
  layout.rowsPerImage = visual.height;
  const WGPUExtent3D size{visual.width, visual.height, 1};
  wgpuQueueWriteTexture(queue, &destination, pixels.data(), pixels.size(), &layout, &size);
}

void write_uniform_block(WGPUQueue queue, WGPUBuffer buffer, const Matrix4& matrix, float opacity) {
  const auto block = pack_uniform_block(matrix, opacity);
  wgpuQueueWriteBuffer(queue, buffer, 0, block.data(), block.size());
}

}  // namespace velto::gpu
