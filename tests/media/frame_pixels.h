#pragma once
// A decoded frame's pixels as RGBA rows (the oracles' form); empty, with a test failure, when the
// decode or the conversion failed.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "base/result.h"
#include "rework/video/decoded_frame.h"
#include "rework/video/ffmpeg_handles.h"

namespace velto::media::testing {

inline std::vector<std::uint8_t> rgba(const Result<FramePtr>& frame) {
  if (!frame) {
    ADD_FAILURE() << frame.error();
    return {};
  }
  Result<DecodedFrame> converted = to_decoded_frame(**frame);
  if (!converted) {
    ADD_FAILURE() << converted.error();
    return {};
  }
  return std::move(converted->pixels);
}

}  // namespace velto::media::testing
