#pragma once
// Cache sources: the decoded frames of one timeline frame's clips, each placed by its transform on
// the timeline's canvas, waiting to be composited into the GPU frame cache
// (composite_into_cache.h). They live in a map of their own in GpuState, keyed by clip id, and
// are never drawn by the direct path.
//
// An upload only writes the frame into mapped upload memory (GpuState's staging pool), on the
// caller's thread and without the render lock, so the clips of a frame can be uploaded in
// parallel while another frame is composited. The composite copies that memory into the source's
// texture (a clip visual made by the one maker, reused while the frame size stays the same) or,
// for a bottom frame that fills the canvas texel for pixel, straight into the composited frame.

#include "webgpu/clip_visual.h"
#include "webgpu/lock_order.h"
#include "webgpu/staging_pool.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velto {
class GpuState;
}  // namespace velto

namespace velto::gpu {

// The format of composited frames: the clips' own, so that a frame's upload memory can be copied
// into a composite unchanged.
inline constexpr WGPUTextureFormat kCacheFrameFormat = kClipTextureFormat;

struct CacheSource {
  // Texture, uniforms and bind groups; made by the first composite that draws the source.
  std::optional<ClipVisual> visual;
  // The latest frame in upload memory, until a composite has copied it into the texture. A frame
  // copied straight into a composite keeps it (unmapped), so a later composite can copy it again.
  StagingLease staged;
  WGPUBuffer staged_buffer = nullptr;  // set once `staged` is unmapped for a copy
  // The texture holds the latest frame.
  bool texture_current = false;
  // Every pixel of the latest frame has alpha 1; tested only for a frame that covers the canvas at
  // full opacity (false for any other).
  bool opaque = false;
  std::uint32_t width = 0;  // the decoded frame's own size, which places it
  std::uint32_t height = 0;
  std::uint32_t texture_width = 0;  // the size it is uploaded at: its own, or smaller when drawn smaller
  std::uint32_t texture_height = 0;
  ClipTransform transform;
  Matrix4 matrix{};
};

// The pipelines of the quad shader into kCacheFrameFormat, made on first use.
struct CachePipelines {
  RenderPipeline blended;
  RenderPipeline opaque;
};

struct CacheSources {
  RankedMutex mutex{LockRank::CacheSources};
  std::map<std::string, CacheSource> sources;
  // Unmapped upload memory replaced by a newer frame, recycled by the next composite.
  std::vector<StagingLease> retired;
  std::optional<CachePipelines> pipelines;
  // Submissions of composites the GPU may still be working on, oldest first.
  std::deque<std::uint64_t> in_flight;
};

// The matrix that places a frame of fw × fh on a canvas of W × H that fills the whole target: the
// frame turned as the transform's orientation says, fitted whole into the canvas at that shown
// size, then transformed in canvas pixels from its centre, y down.
// A canvas side of 0 collapses every source on that axis. All arithmetic in 32-bit floats.
Matrix4 cache_source_matrix(std::uint32_t frame_width, std::uint32_t frame_height, const ClipTransform& transform,
                            std::uint32_t canvas_width, std::uint32_t canvas_height) noexcept;

// Writes the frame into upload memory as the clip's cache source, replacing its previous frame.
// Zero sizes, pixel data shorter than width × height × 4 and upload memory the GPU refuses leave no
// source for the clip; nothing is reported. Takes the cache-source map's lock alone, briefly, after
// the copy; never the render lock.
void upload_cache_source(GpuState& state, const std::string& clip_id, std::span<const std::uint8_t> pixels,
                         std::uint32_t width, std::uint32_t height, const ClipTransform& transform,
                         std::uint32_t canvas_width, std::uint32_t canvas_height);

// The same for a frame its producer wrote into upload memory itself (GpuState::stage_clip_frame),
// at the lease's size; the frame's own size places it. An invalid lease or a zero frame size
// leaves no source.
void upload_staged_cache_source(GpuState& state, const std::string& clip_id, StagingLease staged,
                                std::uint32_t frame_width, std::uint32_t frame_height, const ClipTransform& transform,
                                bool opaque, std::uint32_t canvas_width, std::uint32_t canvas_height);

}  // namespace velto::gpu
