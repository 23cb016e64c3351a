#pragma once
// The media-page preview's screen (rework/preview/preview_screen.h) on the shared GpuState: frames
// are shown under the reserved clip id __media_preview__.

#include <memory>

#include "rework/preview/preview_screen.h"

namespace velto {
class GpuState;
}

namespace velto::gpu {

std::shared_ptr<preview::PreviewScreen> gpu_preview_screen(std::shared_ptr<GpuState> gpu);

}  // namespace velto::gpu
