/*
 * Adapts the shared GpuState to preview::PreviewScreen, forwarding each media preview's pixels,
 * size and orientation unchanged to GpuState.
 */
#include "webgpu/gpu_preview_screen.h"

#include <utility>

#include "webgpu/gpu_state.h"

namespace velto::gpu {

namespace {

class GpuPreviewScreen final : public preview::PreviewScreen {
 public:
  explicit GpuPreviewScreen(std::shared_ptr<GpuState> gpu) : gpu_(std::move(gpu)) {}
  void show_media_preview(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                          base::PictureOrientation orientation) override {
    gpu_->show_media_preview(pixels, width, height, orientation);
  }

 private:
  std::shared_ptr<GpuState> gpu_;
};

}  // namespace

std::shared_ptr<preview::PreviewScreen> gpu_preview_screen(std::shared_ptr<GpuState> gpu) {
  // The screen shares ownership of gpu, keeping it alive while the screen exists.
  return std::make_shared<GpuPreviewScreen>(std::move(gpu));
}

}  // namespace velto::gpu
