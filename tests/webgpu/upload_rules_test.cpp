// The pure rules of the fast upload and drawing path: the size a frame is uploaded at, when a quad
// covers the drawn area, when it maps texels onto pixels one to one, and opaque pictures.

#include "webgpu/clip_visual.h"
#include "webgpu/staging_pool.h"

#include <gtest/gtest.h>

#include <vector>

namespace velto::gpu {
namespace {

ClipTransform scaled(float sx, float sy) {
  ClipTransform t;
  t.scale_x = sx;
  t.scale_y = sy;
  return t;
}

TEST(ClipUploadSize, HalvesWhileTheTextureStaysAsLargeAsTheDrawnFrame) {
  struct Case {
    std::uint32_t fw, fh, cw, ch;
    float sx, sy;
    TextureSize want;
  };
  const std::vector<Case> cases = {
      {1920, 1080, 1920, 1080, 1.0F, 1.0F, {1920, 1080}},
      {1920, 1080, 1920, 1080, 0.5F, 0.5F, {960, 540}},
      {1920, 1080, 1920, 1080, 0.3F, 0.3F, {960, 540}},  // a quarter would be smaller than drawn
      {1920, 1080, 1920, 1080, 0.25F, 0.25F, {480, 270}},
      {1920, 1080, 1920, 1080, 0.01F, 0.01F, {240, 135}},  // at most an eighth
      {1920, 1080, 1920, 1080, -0.5F, 0.5F, {960, 540}},   // a mirrored clip is as large
      {1920, 1080, 1920, 1080, 0.5F, 1.0F, {1920, 1080}},  // each axis must fit
      {1280, 720, 1920, 1080, 1.0F, 1.0F, {1280, 720}},    // drawn larger than it is: never enlarged
      {3840, 2160, 1920, 1080, 1.0F, 1.0F, {1920, 1080}},  // a 4K frame on an HD canvas
      {1919, 1079, 1920, 1080, 0.5F, 0.5F, {960, 540}},    // odd sizes round up
      {1920, 1080, 0, 0, 1.0F, 1.0F, {240, 135}},          // a zero canvas counts as 1 x 1
      {0, 1080, 1920, 1080, 1.0F, 1.0F, {0, 1080}},        // nothing to upload stays as it is
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clip_upload_size_on(c.fw, c.fh, c.cw, c.ch, scaled(c.sx, c.sy)), c.want)
        << c.fw << "x" << c.fh << " on " << c.cw << "x" << c.ch << " at " << c.sx << "," << c.sy;
  }
}

TEST(ClipUploadSize, ATurnedFrameIsFittedAtItsShownSize) {
  // A 1920x1080 frame shown a quarter turned (1080x1920): on a portrait canvas it fills the height,
  // so at 0.4 it is drawn 432x768 and keeps half its texels (a quarter would blur it); on a
  // landscape canvas at 0.3 it is drawn 182x324, for which a quarter of them suffices.
  struct Case {
    std::uint32_t cw, ch;
    float scale;
    TextureSize want;
  };
  const std::vector<Case> cases = {
      {1080, 1920, 0.4F, {960, 540}},
      {1920, 1080, 0.3F, {480, 270}},
  };
  for (const Case& c : cases) {
    ClipTransform t = scaled(c.scale, c.scale);
    t.orientation = base::PictureOrientation{0, 1, -1, 0};
    EXPECT_EQ(clip_upload_size_on(1920, 1080, c.cw, c.ch, t), c.want) << c.cw << "x" << c.ch << " at " << c.scale;
  }
}

// The matrix of a quad from pixel (left, top) of size (w, h) on a surface of sw × sh.
Matrix4 placed(double left, double top, double w, double h, double sw, double sh) {
  Matrix4 m{};
  m[0] = static_cast<float>(w / sw);
  m[5] = static_cast<float>(-h / sh);
  m[10] = 1.0F;
  m[12] = static_cast<float>((left + w * 0.5) * 2.0 / sw - 1.0);
  m[13] = static_cast<float>(1.0 - (top + h * 0.5) * 2.0 / sh);
  m[15] = 1.0F;
  return m;
}

TEST(QuadCovers, AxisAlignedQuadThatReachesEveryPixelCentreOfTheArea) {
  const ScissorRect full{0, 0, 1920, 1080};
  EXPECT_TRUE(quad_covers(placed(0, 0, 1920, 1080, 1920, 1080), 1920, 1080, full));
  EXPECT_TRUE(quad_covers(placed(-10, -10, 2000, 1100, 1920, 1080), 1920, 1080, full));
  EXPECT_FALSE(quad_covers(placed(1, 0, 1919, 1080, 1920, 1080), 1920, 1080, full));
  EXPECT_FALSE(quad_covers(placed(0, 0, 960, 540, 1920, 1080), 1920, 1080, full));
  EXPECT_TRUE(quad_covers(placed(0, 0, 960, 540, 1920, 1080), 1920, 1080, ScissorRect{0, 0, 960, 540}));
  Matrix4 rotated = placed(0, 0, 1920, 1080, 1920, 1080);
  rotated[1] = 0.001F;
  EXPECT_FALSE(quad_covers(rotated, 1920, 1080, full));
  EXPECT_FALSE(quad_covers(Matrix4{}, 1920, 1080, full));  // collapsed: no preview rectangle yet
}

TEST(QuadIsPixelAligned, TexelForPixelFromAWholePixel) {
  EXPECT_TRUE(quad_is_pixel_aligned(placed(0, 0, 1920, 1080, 1920, 1080), 1920, 1080, 1920, 1080));
  EXPECT_TRUE(quad_is_pixel_aligned(placed(960, 540, 960, 540, 1920, 1080), 1920, 1080, 960, 540));
  EXPECT_FALSE(quad_is_pixel_aligned(placed(0.5, 0, 1920, 1080, 1920, 1080), 1920, 1080, 1920, 1080));
  EXPECT_FALSE(quad_is_pixel_aligned(placed(0, 0, 960, 540, 1920, 1080), 1920, 1080, 1920, 1080));  // minified
  Matrix4 flipped = placed(0, 0, 1920, 1080, 1920, 1080);
  flipped[0] = -flipped[0];
  EXPECT_FALSE(quad_is_pixel_aligned(flipped, 1920, 1080, 1920, 1080));
}

TEST(AllOpaque, EveryAlphaByteMustBeFullButPaddingIsNotRead) {
  // 2 × 2 with rows 12 bytes apart; the padding holds alpha-like zeros.
  std::vector<std::uint8_t> pixels = {1, 2, 3, 255, 4, 5, 6, 255, 0, 0, 0, 0,
                                      7, 8, 9, 255, 1, 1, 1, 255, 0, 0, 0, 0};
  EXPECT_TRUE(all_opaque(pixels.data(), 2, 2, 12));
  pixels[19] = 254;
  EXPECT_FALSE(all_opaque(pixels.data(), 2, 2, 12));
}

TEST(PaddedRowBytes, RowsAreWholeMultiplesOf256) {
  EXPECT_EQ(padded_row_bytes(1), 256U);
  EXPECT_EQ(padded_row_bytes(64), 256U);
  EXPECT_EQ(padded_row_bytes(65), 512U);
  EXPECT_EQ(padded_row_bytes(1920), 7680U);
}

}  // namespace
}  // namespace velto::gpu
