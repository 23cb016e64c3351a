// A drawing's copy for the GPU frame cache is made while the frame is drawn and stored once the
// drawing was submitted: a push that clears the cache in between (the frame shows the state before
// it) keeps that copy out, and without a clear it is stored. A copy goes into a frame the cache let
// go when there is one.

#include "gpu_test_support.h"

#include <gtest/gtest.h>

#include <optional>

#include "webgpu/cache_sources.h"
#include "webgpu/composite_into_cache.h"
#include "webgpu/wgpu_handles.h"

namespace velto::gpu {
namespace {

using namespace testing;  // the 4 × 4 GPU

Texture copy_source(GpuState& state) {
  WGPUTextureDescriptor described{};
  described.usage = WGPUTextureUsage_CopySrc | WGPUTextureUsage_RenderAttachment;
  described.dimension = WGPUTextureDimension_2D;
  described.size = {4, 4, 1};
  described.format = kCacheFrameFormat;
  described.mipLevelCount = 1;
  described.sampleCount = 1;
  return Texture{wgpuDeviceCreateTexture(state.gpu().raw(), &described)};
}

TEST(KeptCopy, ACopyMadeBeforeAClearIsNotStored) {
  for (const bool cleared : {false, true}) {
    SCOPED_TRACE(cleared ? "cleared between the copy and its store" : "not cleared");
    auto gpu = four_by_four();
    GpuState& state = *gpu.state;
    state.set_gpu_cache_budget(1);
    state.set_canvas_size(4, 4);
    state.set_preview_rect_locked(0, 0, 4, 4);

    const Texture target = copy_source(state);
    ASSERT_NE(target.get(), nullptr);
    const CommandEncoder encoder{wgpuDeviceCreateCommandEncoder(state.gpu().raw(), nullptr)};
    std::optional<DrawnFrameCopy> copy =
        record_drawn_frame_copy(state, encoder.get(), target.get(), kCacheFrameFormat, ScissorRect{0, 0, 4, 4},
                                DrawnFrameKeep{7, 4, 4, false});
    ASSERT_TRUE(copy);
    if (cleared) state.clear_cached_frames();
    store_drawn_frame_copy(state, std::move(*copy));
    EXPECT_EQ(state.frame_cache().size(), cleared ? 0U : 1U);
  }
}

// A copy that may take only a frame the cache let go makes none while there is no spare, and
// otherwise writes over the spare's own texture; a copy that may take fresh memory makes a frame
// when there is no spare.
TEST(KeptCopy, ACopyIntoSparesOnlyWritesOverAFrameTheCacheLetGo) {
  auto gpu = four_by_four();
  GpuState& state = *gpu.state;
  state.set_gpu_cache_budget(1);
  state.set_canvas_size(4, 4);
  state.set_preview_rect_locked(0, 0, 4, 4);
  const Texture target = copy_source(state);
  ASSERT_NE(target.get(), nullptr);
  const CommandEncoder encoder{wgpuDeviceCreateCommandEncoder(state.gpu().raw(), nullptr)};
  const auto record = [&](std::int64_t index, bool into_spare_only) {
    return record_drawn_frame_copy(state, encoder.get(), target.get(), kCacheFrameFormat, ScissorRect{0, 0, 4, 4},
                                   DrawnFrameKeep{index, 4, 4, true, into_spare_only});
  };

  EXPECT_FALSE(record(7, true)) << "no spare yet";
  std::optional<DrawnFrameCopy> made = record(7, false);
  ASSERT_TRUE(made);
  const WGPUTexture texture = made->frame->texture.get();
  store_drawn_frame_copy(state, std::move(*made));
  state.clear_cached_frames();
  ASSERT_EQ(state.frame_cache().spare_count(), 1U);
  std::optional<DrawnFrameCopy> reused = record(8, true);
  ASSERT_TRUE(reused);
  EXPECT_EQ(reused->frame->texture.get(), texture);
  store_drawn_frame_copy(state, std::move(*reused));
  EXPECT_EQ(state.frame_cache().size(), 1U);
  EXPECT_EQ(state.frame_cache().spare_count(), 0U);
}

}  // namespace
}  // namespace velto::gpu
