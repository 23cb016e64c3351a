// Conversion of decoded frames into caller-provided RGBA memory: scaled to the target's size,
// rows at the target's stride with the padding left alone, and the opaque answer by pixel format.

#include <gtest/gtest.h>

#include <vector>

#include "rework/video/decoded_frame.h"
#include "rework/video/ffmpeg_handles.h"

namespace velto::media {
namespace {

// A 4 × 4 frame of one flat colour in `format`: every plane byte set to `fill`.
FramePtr flat_frame(AVPixelFormat format, std::uint8_t luma, std::uint8_t chroma) {
  FramePtr frame = make_frame();
  frame->format = format;
  frame->width = 4;
  frame->height = 4;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  for (int plane = 0; plane < 4 && frame->data[plane] != nullptr; ++plane) {
    const int rows = plane == 0 || format == AV_PIX_FMT_RGBA ? 4 : 2;
    for (int y = 0; y < rows; ++y) {
      std::fill_n(frame->data[plane] + y * frame->linesize[plane], frame->linesize[plane], plane == 0 ? luma : chroma);
    }
  }
  return frame;
}

TEST(ConvertFrameInto, ScalesIntoThePaddedTargetAndLeavesThePaddingAlone) {
  FramePtr white = flat_frame(AV_PIX_FMT_YUV420P, 235, 128);
  ASSERT_TRUE(white);
  // 2 × 2 target, rows 16 bytes apart: 8 bytes of pixels and 8 of padding.
  std::vector<std::uint8_t> memory(32, 7);
  const auto opaque = convert_frame_into(*white, RgbaTarget{memory.data(), 2, 2, 16});
  ASSERT_TRUE(opaque.ok()) << opaque.error();
  EXPECT_TRUE(*opaque);
  for (int y = 0; y < 2; ++y) {
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(memory[static_cast<std::size_t>(y * 16 + i)], 255, 3) << y << "," << i;
    for (int i = 8; i < 16; ++i) EXPECT_EQ(memory[static_cast<std::size_t>(y * 16 + i)], 7) << y << "," << i;
  }
}

TEST(ConvertFrameInto, OpaqueOnlyForFormatsWithoutAlpha) {
  FramePtr rgba = flat_frame(AV_PIX_FMT_RGBA, 255, 255);
  ASSERT_TRUE(rgba);
  std::vector<std::uint8_t> memory(64);
  const auto opaque = convert_frame_into(*rgba, RgbaTarget{memory.data(), 4, 4, 16});
  ASSERT_TRUE(opaque.ok()) << opaque.error();
  EXPECT_FALSE(*opaque);
}

TEST(ConvertFrameInto, RefusesTargetsItCannotFill) {
  FramePtr frame = flat_frame(AV_PIX_FMT_YUV420P, 16, 128);
  ASSERT_TRUE(frame);
  std::vector<std::uint8_t> memory(64);
  const std::vector<RgbaTarget> bad = {
      {nullptr, 4, 4, 16}, {memory.data(), 0, 4, 16}, {memory.data(), 4, 0, 16}, {memory.data(), 4, 4, 12}};
  for (const RgbaTarget& target : bad) {
    const auto result = convert_frame_into(*frame, target);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "invalid conversion target");
  }
}

}  // namespace
}  // namespace velto::media
