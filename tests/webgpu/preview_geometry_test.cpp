// Placement of a clip's frame in the window: matrix, scissor, float-to-integer saturation and the
// uniform block layout.

#include "webgpu/clip_visual.h"
#include "webgpu/preview_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace velto::gpu {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Entries in `columns` hold column-major values, matching the m[col * 4 + row] indexing in the
// loop below.
struct MatrixCase {
  const char* name;
  MatrixInputs in;
  // Expected columns; a NaN entry is not checked.
  std::array<std::array<float, 4>, 4> columns;
};

// canvas_is_rect keeps its default here; on_rect sets it.
MatrixInputs inputs(std::uint32_t fw, std::uint32_t fh, std::uint32_t cw, std::uint32_t ch,
                    std::optional<PreviewRect> rect, std::uint32_t sw, std::uint32_t sh,
                    ClipTransform transform = {}) {
  MatrixInputs in;
  in.frame_width = fw;
  in.frame_height = fh;
  in.canvas_width = cw;
  in.canvas_height = ch;
  in.rect = rect;
  in.surface_width = sw;
  in.surface_height = sh;
  in.transform = transform;
  return in;
}

// The media preview's placement: the frame is fitted into the rectangle itself.
MatrixInputs on_rect(MatrixInputs in) {
  in.canvas_is_rect = true;
  return in;
}

constexpr PreviewRect kFull{0, 0, 1920, 1080};
constexpr std::array<float, 4> kCol2{0, 0, 1, 0};
constexpr std::array<float, 4> kIdentityCol3{0, 0, 0, 1};
// A column of NaNs skips every entry, so such a case only checks that the matrix is finite.
constexpr std::array<float, 4> kAny{kNaN, kNaN, kNaN, kNaN};

// Worked example, "offset in canvas pixels": x = 100 on a 1920-wide canvas shifts by 100 / 1920 ×
// 2 ≈ 0.1042 in clip space. y = 50 on a 1080-high canvas gives 50 / 1080 × 2 ≈ 0.0926, which is
// negated because the y scale is negative.
TEST(TransformMatrix, MatchesTheTableOfPlacements) {
  ClipTransform moved;
  moved.x = 100;
  moved.y = 50;
  ClipTransform rotated;
  rotated.rotation = 90;
  // Decoded pictures shown as their display matrix says: a quarter turn counter-clockwise (the
  // picture's right side up) and a mirror.
  ClipTransform turned;
  turned.orientation = base::PictureOrientation{0, 1, -1, 0};
  ClipTransform mirrored;
  mirrored.orientation = base::PictureOrientation{-1, 0, 0, 1};
  // In "fit to frame", the 800 × 450 rectangle in a 1000 × 800 surface gives scales 0.8 and
  // 0.5625. Its centre at y = 275 maps to 1 - 2 × 275 / 800 = 0.3125. Fitted on the rectangle, the
  // 4:3 frame is 450 high and so 600 wide, which gives 0.6.
  const MatrixCase cases[] = {
      {"quarter rectangle", inputs(1920, 1080, 1920, 1080, PreviewRect{0, 0, 960, 540}, 1920, 1080),
       {{{0.5F, 0, 0, 0}, {0, -0.5F, 0, 0}, kCol2, {-0.5F, 0.5F, 0, 1}}}},
      {"smaller frame fills the canvas", inputs(1280, 720, 1920, 1080, kFull, 1920, 1080),
       {{{1, 0, 0, 0}, {0, -1, 0, 0}, kCol2, kIdentityCol3}}},
      {"square frame is pillarboxed", inputs(1080, 1080, 1920, 1080, kFull, 1920, 1080),
       {{{0.5625F, 0, 0, 0}, {0, -1, 0, 0}, kCol2, kIdentityCol3}}},
      {"offset in canvas pixels", inputs(1920, 1080, 1920, 1080, kFull, 1920, 1080, moved),
       {{{1, 0, 0, 0}, {0, -1, 0, 0}, kCol2, {0.10416667F, -0.09259259F, 0, 1}}}},
      {"rotation 90 turns clockwise", inputs(1920, 1080, 1920, 1080, kFull, 1920, 1080, rotated),
       {{{-4.37e-8F, -1.7777778F, 0, 0}, {-0.5625F, 4.37e-8F, 0, 0}, kCol2, kIdentityCol3}}},
      {"a turned frame is fitted at its shown size, its right side up",
       inputs(1920, 1080, 1920, 1080, kFull, 1920, 1080, turned),
       {{{0, 1, 0, 0}, {0.31640625F, 0, 0, 0}, kCol2, kIdentityCol3}}},
      {"a mirrored frame", inputs(1280, 720, 1920, 1080, kFull, 1920, 1080, mirrored),
       {{{-1, 0, 0, 0}, {0, -1, 0, 0}, kCol2, kIdentityCol3}}},
      {"fit to frame covers the rectangle",
       inputs(640, 480, 640, 480, PreviewRect{100, 50, 800, 450}, 1000, 800),
       {{{0.8F, 0, 0, 0}, {0, -0.5625F, 0, 0}, kCol2, {0, 0.3125F, 0, 1}}}},
      {"fitted into the rectangle, a 4:3 frame keeps its shape, centred",
       on_rect(inputs(640, 480, 640, 480, PreviewRect{100, 50, 800, 450}, 1000, 800)),
       {{{0.6F, 0, 0, 0}, {0, -0.5625F, 0, 0}, kCol2, {0, 0.3125F, 0, 1}}}},
      {"fitted into the rectangle, a turned frame stands upright between bars",
       on_rect(inputs(1920, 1080, 1080, 1920, kFull, 1920, 1080, turned)),
       {{{0, 1, 0, 0}, {0.31640625F, 0, 0, 0}, kCol2, kIdentityCol3}}},
      {"fitted into a rectangle of its own shape, the frame fills it",
       on_rect(inputs(640, 360, 640, 360, PreviewRect{0, 0, 960, 540}, 1920, 1080)),
       {{{0.5F, 0, 0, 0}, {0, -0.5F, 0, 0}, kCol2, {-0.5F, 0.5F, 0, 1}}}},
      {"a rectangle of no width keeps the given canvas",
       on_rect(inputs(640, 480, 640, 480, PreviewRect{0, 0, 0, 450}, 1000, 800)),
       {{{0, 0, 0, 0}, {0, -0.5625F, 0, 0}, kCol2, {-1, 0.4375F, 0, 1}}}},
      {"fitted into no rectangle, the quad collapses", on_rect(inputs(640, 480, 640, 480, std::nullopt, 1000, 800)),
       {{{0, 0, 0, 0}, {0, 0, 0, 0}, kCol2, {-1, 1, 0, 1}}}},
      {"no rectangle collapses the quad", inputs(1920, 1080, 1920, 1080, std::nullopt, 1920, 1080),
       {{{0, 0, 0, 0}, {0, 0, 0, 0}, kCol2, {-1, 1, 0, 1}}}},
      {"canvas 0 x 0 counts as 1 x 1", inputs(1920, 1080, 0, 0, kFull, 1920, 1080),
       {{{1, 0, 0, 0}, {0, -0.5625F, 0, 0}, kCol2, kIdentityCol3}}},
      {"zero frame and surface sizes stay finite", inputs(0, 0, 1920, 1080, kFull, 0, 0),
       {{kAny, kAny, kCol2, kAny}}},
  };
  for (const MatrixCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Matrix4 m = compute_transform_matrix(c.in);
    for (int col = 0; col < 4; ++col) {
      for (int row = 0; row < 4; ++row) {
        const float got = m[static_cast<std::size_t>(col * 4 + row)];
        // Every entry must be finite, including those the case leaves unchecked.
        EXPECT_TRUE(std::isfinite(got)) << "column " << col << " row " << row;
        const float want = c.columns[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)];
        if (std::isnan(want)) continue;
        // The tolerance is 1e-6 absolute plus 1e-6 relative, which allows for float rounding in
        // the trigonometry.
        EXPECT_NEAR(got, want, 1e-6F + std::fabs(want) * 1e-6F) << "column " << col << " row " << row;
      }
    }
  }
}

// The start is floored and the end ceiled, then cut to the surface. For example, x 10.5 with width
// 100.2 ends at 110.7, so x = 10 and width = 111 - 10 = 101. A rectangle that is empty, off the
// surface or non-finite in position gives no scissor.
TEST(ScissorRect, CoversTouchedPixelsCutToTheSurface) {
  struct Case {
    std::optional<PreviewRect> rect;
    std::uint32_t sw, sh;
    std::optional<ScissorRect> want;
  };
  const Case cases[] = {
      {PreviewRect{10.5F, 20.25F, 100.2F, 50.1F}, 1920, 1080, ScissorRect{10, 20, 101, 51}},
      {PreviewRect{100.9F, 0.9F, 10, 10}, 1920, 1080, ScissorRect{100, 0, 11, 11}},
      {PreviewRect{-50, -50, 200, 200}, 100, 100, ScissorRect{0, 0, 100, 100}},
      {PreviewRect{1800, 1000, 300, 300}, 1920, 1080, ScissorRect{1800, 1000, 120, 80}},
      {PreviewRect{2000, 10, 100, 100}, 1920, 1080, std::nullopt},
      {PreviewRect{0, 0, 0, 100}, 1920, 1080, std::nullopt},
      {std::nullopt, 1920, 1080, std::nullopt},
      // Values the page should never send must still give a defined answer.
      {PreviewRect{0, 0, kInf, kInf}, 1920, 1080, ScissorRect{0, 0, 1920, 1080}},
      {PreviewRect{1e30F, 0, 10, 10}, 1920, 1080, std::nullopt},
      {PreviewRect{-kInf, -kInf, kInf, kInf}, 1920, 1080, std::nullopt},
      {PreviewRect{kNaN, 0, 100, 100}, 1920, 1080, std::nullopt},
      {PreviewRect{5, 5, -10, 10}, 1920, 1080, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect ? std::to_string(c.rect->x) + "," + std::to_string(c.rect->y) + "," +
                              std::to_string(c.rect->width) + "," + std::to_string(c.rect->height)
                        : std::string("no rectangle"));
    EXPECT_EQ(compute_scissor_rect(c.rect, c.sw, c.sh), c.want);
  }
}

TEST(SaturatingU32, TruncatesAndSaturatesWithoutUndefinedCasts) {
  // 4294967040 is 2^32 - 256, the largest float below 2^32, and converts exactly; 2^32 itself
  // saturates to the maximum. Positive values truncate toward zero, so 1.9 gives 1.
  const std::pair<float, std::uint32_t> cases[] = {
      {kNaN, 0},        {-1.0F, 0},       {-kInf, 0}, {0.0F, 0}, {1.9F, 1}, {4294967040.0F, 4294967040U},
      {4294967296.0F, 4294967295U}, {1e30F, 4294967295U}, {kInf, 4294967295U},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(saturating_u32(value), want) << value;
}

TEST(UniformBlock, MatrixThenOpacityAsGivenThenZeros) {
  Matrix4 matrix{};
  for (std::size_t i = 0; i < matrix.size(); ++i) matrix[i] = static_cast<float>(i) + 0.5F;
  // Opacities outside 0..1 must be stored unchanged.
  for (float opacity : {1.5F, -0.5F, 0.25F}) {
    // The block is 20 floats: 16 matrix values, then opacity, then three zeros.
    const auto block = pack_uniform_block(matrix, opacity);
    float floats[20];
    std::memcpy(floats, block.data(), sizeof(floats));
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(floats[i], matrix[i]);
    EXPECT_EQ(floats[16], opacity);
    EXPECT_EQ(floats[17], 0.0F);
    EXPECT_EQ(floats[18], 0.0F);
    EXPECT_EQ(floats[19], 0.0F);
  }
}

// The values must map to ClipTransform members in order. The trailing {} is the default
// orientation.
TEST(NarrowTransform, KeepsFieldOrderAndOverflowsToInfinity) {
  model::Transform t{1.5, -2.5, 0.5, 2.0, 45.0, 0.75};
  EXPECT_EQ(narrow_transform(t), (ClipTransform{1.5F, -2.5F, 0.5F, 2.0F, 45.0F, 0.75F, {}}));
  // Project values far beyond the float range: defined infinities, not an undefined cast.
  model::Transform huge{1e300, -1e300, 1e39, 1.0, -1e39, 1e300};
  EXPECT_EQ(narrow_transform(huge), (ClipTransform{kInf, -kInf, kInf, 1.0F, -kInf, kInf, {}}));
}

}  // namespace
}  // namespace velto::gpu
