// Conversion of decoded frames into caller-provided RGBA memory: scaled to the target's size,
// rows at the target's stride with the padding left alone, and the opaque answer by pixel format.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "rework/video/decoded_frame.h"
#include "rework/video/ffmpeg_handles.h"

namespace velto::media {
namespace {

// A frame of one flat colour in `format` (4 × 4 unless said): luma planes (and every plane of an
// RGBA frame) set to `luma`, chroma planes to `chroma`.
FramePtr flat_frame(AVPixelFormat format, std::uint8_t luma, std::uint8_t chroma, int width = 4, int height = 4) {
  FramePtr frame = make_frame();
  frame->format = format;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  for (int plane = 0; plane < 4 && frame->data[plane] != nullptr; ++plane) {
    const int rows = plane == 0 || format == AV_PIX_FMT_RGBA ? height : (height + 1) / 2;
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

// Rows of exactly width × 4 bytes, at widths the scaler's wide writes do not divide: every pixel
// is written, and nothing past the last row.
TEST(ConvertFrameInto, TightRowsOfAnyWidthAreFilledAndKeptWithinTheTarget) {
  for (const int width : {2, 4, 8, 12, 100, 180, 200, 420, 424, 1080, 1920}) {
    SCOPED_TRACE(width);
    FramePtr white = flat_frame(AV_PIX_FMT_YUV420P, 235, 128, width, 6);
    ASSERT_TRUE(white);
    const std::size_t size = static_cast<std::size_t>(width) * 6 * 4;
    std::vector<std::uint8_t> memory(size + 256, 7);
    const auto opaque = convert_frame_into(
        *white, RgbaTarget{memory.data(), static_cast<std::uint32_t>(width), 6, static_cast<std::uint32_t>(width) * 4});
    ASSERT_TRUE(opaque.ok()) << opaque.error();
    std::size_t dark = 0;
    for (std::size_t i = 0; i < size; ++i) dark += memory[i] < 250 ? 1 : 0;
    EXPECT_EQ(dark, 0u);
    EXPECT_EQ(std::count(memory.begin() + static_cast<std::ptrdiff_t>(size), memory.end(), 7), 256);

    const auto frame = to_decoded_frame(*white);
    ASSERT_TRUE(frame.ok()) << frame.error();
    ASSERT_EQ(frame->pixels.size(), size);
    EXPECT_TRUE(std::all_of(frame->pixels.begin(), frame->pixels.end(), [](std::uint8_t v) { return v >= 250; }));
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
