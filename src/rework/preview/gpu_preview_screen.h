#pragma once
// The preview's frames drawn through the GPU state under the reserved clip id __media_preview__.

#include <memory>

#include "rework/preview/preview_screen.h"

namespace velto {
class GpuState;
}

namespace velto::preview {

std::shared_ptr<PreviewScreen> gpu_preview_screen(std::shared_ptr<GpuState> gpu);

}  // namespace velto::preview
