// Clips whose display matrix turns or mirrors their pictures: the decoder reads the orientation,
// the import probe reports the shown size, and a turned decoded frame and the thumbnail are the
// pictures ffmpeg's own decode shows (it applies the display matrix).

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "base64_decode.h"
#include "fixtures.h"
#include "rework/import_paths/probe_media.h"
#include "rework/thumbnail/generate_thumbnail.h"
#include "rework/video/decoded_frame.h"
#include "rework/video/display_orientation.h"
#include "rework/video/video_decoder.h"

extern "C" {
#include <libavutil/display.h>
}

namespace velto::media {
namespace {

using testing::decode64;
using testing::fixture;
using testing::oracle_frame;
using testing::read_bytes;

// Mean absolute difference per byte; large when the sizes differ. A picture turned the wrong way
// differs by about a hundred (its flat quarters change places), a right one by a few levels of
// chroma rounding along the quarters' edges.
double mean_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int{a[i]} - int{b[i]});
  return sum / static_cast<double>(a.size());
}

constexpr double kSamePicture = 3.0;

struct TurnedClip {
  const char* name;
  PictureOrientation orientation;
  std::uint32_t shown_width, shown_height;
};

// rotate_N: ffmpeg's "rotate" tag N (a turn of N degrees counter-clockwise, as ffprobe names it).
const std::array<TurnedClip, 6> kClips = {{
    {"quarters.mp4", {1, 0, 0, 1}, 160, 96},
    {"rotate_90.mp4", {0, 1, -1, 0}, 96, 160},
    {"rotate_180.mp4", {-1, 0, 0, -1}, 160, 96},
    {"rotate_270.mp4", {0, -1, 1, 0}, 96, 160},
    {"mirror.mp4", {-1, 0, 0, 1}, 160, 96},
    {"mirror_diagonal.mp4", {0, 1, 1, 0}, 96, 160},
}};

TEST(DisplayOrientation, DecodedFramesTurnIntoThePicturesFfmpegShows) {
  for (const TurnedClip& c : kClips) {
    SCOPED_TRACE(c.name);
    Result<VideoDecoder> decoder = VideoDecoder::open(fixture(c.name));
    ASSERT_TRUE(decoder) << decoder.error();
    EXPECT_EQ(decoder->orientation(), c.orientation);
    for (const std::int64_t index : {0, 10, 24}) {
      Result<FramePtr> frame = decoder->get_at(index);
      ASSERT_TRUE(frame) << frame.error();
      Result<DecodedFrame> rgba = to_decoded_frame(**frame);
      ASSERT_TRUE(rgba) << rgba.error();
      const std::vector<std::uint8_t> shown = turn_rgba(rgba->pixels, rgba->width, rgba->height, c.orientation);
      EXPECT_LE(mean_difference(shown, oracle_frame(c.name, c.shown_width, c.shown_height, index)), kSamePicture)
          << "frame " << index;
    }
  }
}

TEST(DisplayOrientation, ProbeAndThumbnailGiveTheShownPicture) {
  for (const TurnedClip& c : kClips) {
    SCOPED_TRACE(c.name);
    Probe probe = probe_candidate(Candidate{fixture(c.name), model::MediaType::Video});
    ASSERT_TRUE(probe.media) << probe.diagnostic;
    EXPECT_EQ(probe.media->width, c.shown_width);
    EXPECT_EQ(probe.media->height, c.shown_height);

    auto thumbnail = generate_thumbnail(fixture(c.name), 0.4, std::nullopt);  // frame 10
    ASSERT_TRUE(thumbnail) << thumbnail.error();
    EXPECT_EQ(thumbnail->width, c.shown_width);
    EXPECT_EQ(thumbnail->height, c.shown_height);
    EXPECT_LE(mean_difference(decode64(thumbnail->rgba_base64), oracle_frame(c.name, c.shown_width, c.shown_height, 10)),
              kSamePicture);
  }
}

TEST(DisplayOrientation, ThumbnailOfALargeTurnedClipIsFittedAsShown) {
  // 640x360 turned a quarter: shown 360x640, so the thumbnail is 180x320.
  auto thumbnail = generate_thumbnail(fixture("rotate_90_wide.mp4"), 0.4, std::nullopt);
  ASSERT_TRUE(thumbnail) << thumbnail.error();
  EXPECT_EQ(thumbnail->width, 180U);
  EXPECT_EQ(thumbnail->height, 320U);
  EXPECT_LE(mean_difference(decode64(thumbnail->rgba_base64), read_bytes(fixture("rotate_90_wide_thumb.rgba"))),
            kSamePicture);
}

TEST(DisplayOrientation, MatricesSnapToTheNearestQuarterTurn) {
  struct Case {
    const char* name;
    double degrees;  // as av_display_rotation_set takes them
    bool mirror;     // av_display_matrix_flip horizontally after it
    PictureOrientation expected;
  };
  // On screen (y down) FFmpeg's 90 degrees turn the picture clockwise: its right side points down.
  const std::vector<Case> cases = {
      {"none", 0.0, false, {1, 0, 0, 1}},
      {"a quarter", 90.0, false, {0, -1, 1, 0}},
      {"a quarter the other way", -90.0, false, {0, 1, -1, 0}},
      {"a half", 180.0, false, {-1, 0, 0, -1}},
      {"just short of a quarter", 88.0, false, {0, -1, 1, 0}},
      {"a mirror", 0.0, true, {-1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    std::array<std::int32_t, 9> matrix{};
    av_display_rotation_set(matrix.data(), c.degrees);
    if (c.mirror) av_display_matrix_flip(matrix.data(), 1, 0);
    EXPECT_EQ(orientation_of_matrix(matrix), c.expected) << c.name;
  }
  // A matrix that maps everything onto a line shows the picture as decoded.
  EXPECT_TRUE(orientation_of_matrix(std::array<std::int32_t, 9>{}).is_identity());
}

}  // namespace
}  // namespace velto::media
