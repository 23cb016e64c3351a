/*
 * Rewrites only the matrix inside a graph visual's uniform buffer, leaving the rest of the block
 * as it was.
 */
#include "webgpu/graph_visual.h"

#include <webgpu/webgpu.h>

namespace velto::gpu {

void write_graph_matrix(WGPUQueue queue, const GraphVisual& visual, const Matrix4& matrix) {
  if (!visual.compiled || !visual.uniform_buffer) return;
  constexpr std::uint64_t kBytes = sizeof(Matrix4);
  const std::uint64_t offset = visual.compiled->transform_offset;
  const std::uint64_t size = visual.compiled->uniform_size;
  // Queue writes need a 4-byte-aligned offset, and the whole matrix must fit before the block's
  // end.
  if (offset % 4 != 0 || offset > size || size - offset < kBytes) return;
  wgpuQueueWriteBuffer(queue, visual.uniform_buffer.get(), offset, matrix.data(), kBytes);
}

}  // namespace velto::gpu
