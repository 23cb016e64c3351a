#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base64_decode.h"
#include "fixtures.h"
#include "rework/thumbnail/audio_thumbnail.h"
#include "rework/thumbnail/base64.h"
#include "rework/thumbnail/fit_size.h"
#include "rework/thumbnail/generate_thumbnail.h"
#include "rework/thumbnail/waveform.h"

namespace velto::media {
namespace {

using testing::decode64;
using testing::fixture;
using testing::oracle_frame;

// The rows of column x that hold the drawing colour.
std::vector<std::uint32_t> drawn_rows(const std::vector<std::uint8_t>& picture, std::uint32_t x) {
  std::vector<std::uint32_t> rows;
  for (std::uint32_t y = 0; y < kWaveformHeight; ++y) {
    const std::uint8_t* p = picture.data() + (std::size_t{y} * kWaveformWidth + x) * 4;
    if (p[0] == 0x4D && p[1] == 0x9D && p[2] == 0xE0 && p[3] == 0xFF) {
      rows.push_back(y);
    } else {
      EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0) << "row " << y << " column " << x;
    }
  }
  return rows;
}

std::vector<std::uint32_t> rows_from(std::uint32_t first, std::uint32_t last) {
  std::vector<std::uint32_t> rows;
  for (std::uint32_t y = first; y <= last; ++y) rows.push_back(y);
  return rows;
}

TEST(Thumbnail, FitsWithinThreeHundredTwenty) {
  struct Case {
    std::uint32_t w, h, out_w, out_h;
  };
  for (const Case& c : {Case{1920, 1080, 320, 180}, Case{1080, 1920, 180, 320},
                        Case{200, 100, 200, 100}, Case{321, 10, 320, 9}, Case{320, 320, 320, 320},
                        Case{640, 2, 320, 1}, Case{581, 581, 319, 319}, Case{0, 0, 1, 1},
                        Case{100000, 1, 320, 1}}) {
    EXPECT_EQ(fit_thumbnail(c.w, c.h), (PictureSize{c.out_w, c.out_h})) << c.w << "x" << c.h;
  }
}

TEST(Thumbnail, Base64OfTheStandardVectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [in, out] : cases) {
    const std::string text(in);
    EXPECT_EQ(base64_encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}), out);
  }
  const std::vector<std::uint8_t> big(204800, 0xAB);
  const std::string encoded = base64_encode(big);
  EXPECT_EQ(encoded.size(), 4 * ((big.size() + 2) / 3));
  EXPECT_EQ(encoded.find('\n'), std::string::npos);
}

TEST(Thumbnail, VideoFramesMatchTheOracle) {
  // Without a time: a tenth of the way into the 2 s file at 10 fps is frame 2, 1920x1080 fitted
  // to 320x180 in one pass.
  Result<model::ThumbnailResult> hd = generate_thumbnail(fixture("hd.mp4"), std::nullopt, std::nullopt);
  ASSERT_TRUE(hd.ok()) << hd.error();
  EXPECT_EQ(hd->width, 320u);
  EXPECT_EQ(hd->height, 180u);
  EXPECT_EQ(decode64(hd->rgba_base64), testing::read_bytes(fixture("hd_thumb.rgba")));

  struct Case {
    const char* name;
    std::optional<double> at;
    std::int64_t frame;
    std::uint32_t w, h;
  };
  for (const Case& c : {Case{"h264_bframes.mp4", 1.0, 25, 160, 120},
                        Case{"h264_bframes.mp4", -4.0, 0, 160, 120},
                        Case{"h264_bframes.mp4", 1.02, 26, 160, 120},  // round(25.5) = 26
                        Case{"h264_bframes.avi", 1.0, 25, 160, 120},
                        // Inside the last frame's span (2.96 s to 3 s) rounding alone gives 75.
                        Case{"h264_bframes.mp4", 2.99, 74, 160, 120},
                        Case{"h264_bframes.mp4", 2.98, 74, 160, 120},
                        Case{"h264_bframes.avi", 2.99, 74, 160, 120},
                        Case{"h264.mkv", 2.99, 74, 160, 120},
                        // Times count from the container's start (its first sample): the picture
                        // shown then, counted in ffmpeg's decoding order.
                        Case{"ts_h264_aac.ts", 0.0, 0, 160, 120},
                        Case{"shifted.mkv", 1.5, 38, 160, 120},  // index 38: 21 ms after 1.52 s
                        Case{"ts_one_key.ts", 2.0, 50, 160, 120},
                        Case{"hevc_open_gop.ts", 1.0, 25, 160, 120},
                        Case{"gaps.mp4", 1.4, 29, 160, 120},  // inside the gap after picture 29
                        Case{"image.jpg", std::nullopt, 0, 64, 48},
                        Case{"image.webp", 7.0, 0, 64, 48},
                        Case{"cover.mp3", std::nullopt, 0, 64, 48}}) {
    SCOPED_TRACE(c.name);
    Result<model::ThumbnailResult> thumb = generate_thumbnail(fixture(c.name), c.at, 5.0);
    ASSERT_TRUE(thumb.ok()) << thumb.error();
    EXPECT_EQ(thumb->width, c.w);
    EXPECT_EQ(thumb->height, c.h);
    EXPECT_EQ(decode64(thumb->rgba_base64), oracle_frame(c.name, c.w, c.h, c.frame));
  }
}

TEST(Thumbnail, Errors) {
  struct Case {
    const char* name;
    std::optional<double> at;
    const char* error;
  };
  for (const Case& c : {Case{"missing.mp4", std::nullopt, "No such file or directory"},
                        Case{"text.mp4", std::nullopt, "Invalid data found when processing input"},
                        Case{"subtitles.srt", std::nullopt, "no audio stream in file"},
                        Case{"h264_bframes.mp4", 3.0, "reached end of stream before frame 75"},
                        Case{"h264_bframes.mp4", 10.0, "reached end of stream before frame 250"}}) {
    Result<model::ThumbnailResult> thumb = generate_thumbnail(fixture(c.name), c.at, std::nullopt);
    ASSERT_FALSE(thumb.ok()) << c.name;
    EXPECT_EQ(thumb.error(), c.error) << c.name;
  }
}

TEST(Thumbnail, WaveformsOfSilenceAndSquareWave) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> rows;
  };
  for (const Case& c : {Case{"silence.wav", {79, 80}}, Case{"square.wav", rows_from(12, 148)}}) {
    SCOPED_TRACE(c.name);
    Result<model::ThumbnailResult> thumb = generate_thumbnail(fixture(c.name), std::nullopt, std::nullopt);
    ASSERT_TRUE(thumb.ok()) << thumb.error();
    EXPECT_EQ(thumb->width, 320u);
    EXPECT_EQ(thumb->height, 160u);
    const std::vector<std::uint8_t> picture = decode64(thumb->rgba_base64);
    ASSERT_EQ(picture.size(), 204800u);
    for (std::uint32_t x : {0u, 1u, 160u, 319u}) EXPECT_EQ(drawn_rows(picture, x), c.rows) << x;
  }
}

// A transport stream's sound starts near 1.4 s on its timestamps, a Matroska file's written with
// an offset at 7.3 s (its header giving where it ends): the waveform spans the sound from there to
// its end, with no blank tail. Matroska sound written to a pipe states no length: its last blocks
// give it (Vorbis sound from 32 ms, its first block giving none, to 1.056 s: the 1 s tone, then
// the silence that the encoder's last block holds).
TEST(Thumbnail, WaveformOfSoundThatStartsLate) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> tone_columns;
  };
  for (const Case& c : {Case{"ts_mpeg2_mp2.ts", {2, 160, 310, 319}}, Case{"sound_7.3.mkv", {2, 160, 310, 319}},
                        Case{"no_duration.mka", {20, 160, 300, 310}}}) {
    SCOPED_TRACE(c.name);
    Result<model::ThumbnailResult> thumb = audio_thumbnail(fixture(c.name), std::nullopt, std::nullopt);
    ASSERT_TRUE(thumb.ok()) << thumb.error();
    const std::vector<std::uint8_t> picture = decode64(thumb->rgba_base64);
    ASSERT_EQ(picture.size(), 204800u);
    for (std::uint32_t x : c.tone_columns) EXPECT_GT(drawn_rows(picture, x).size(), 2u) << x;
    EXPECT_FALSE(drawn_rows(picture, 319).empty());
  }
}

TEST(Thumbnail, WaveformSpans) {
  // The 3 s square wave from 2 s for 1 s: drawn everywhere; a span past the end is blank.
  Result<model::ThumbnailResult> part = generate_thumbnail(fixture("square.wav"), 2.0, 1.0);
  ASSERT_TRUE(part.ok());
  const std::vector<std::uint8_t> picture = decode64(part->rgba_base64);
  for (std::uint32_t x : {0u, 319u}) EXPECT_EQ(drawn_rows(picture, x), rows_from(12, 148));
  for (auto [at, duration] : {std::pair{5.0, 1.0}, std::pair{3.0, 2.0}}) {
    Result<model::ThumbnailResult> blank = generate_thumbnail(fixture("square.wav"), at, duration);
    ASSERT_TRUE(blank.ok());
    EXPECT_EQ(decode64(blank->rgba_base64), std::vector<std::uint8_t>(204800, 0)) << at;
  }
  // A span reaching past the end is cut there: the last columns hold no samples.
  Result<model::ThumbnailResult> cut = generate_thumbnail(fixture("square.wav"), 2.0, 2.0);
  ASSERT_TRUE(cut.ok());
  const std::vector<std::uint8_t> cut_picture = decode64(cut->rgba_base64);
  EXPECT_EQ(drawn_rows(cut_picture, 319), rows_from(12, 148));
}

TEST(Waveform, BucketsAndColumns) {
  WaveformBuckets buckets(2.0, 3.0);
  EXPECT_EQ(buckets.last_bucket(), 100u);
  buckets.add(2.0, 0.5f);
  buckets.add(2.999, -0.25f);
  buckets.add(3.0, 1.0f);  // at the end: outside
  buckets.add(1.9, 1.0f);  // before the start: outside
  buckets.add(2.5, std::nanf(""));
  const std::vector<std::uint8_t> picture = buckets.draw();
  // y(0.5) = 46, a single sample drawn as a bar of one pixel around it.
  EXPECT_EQ(drawn_rows(picture, 0), (std::vector<std::uint32_t>{45, 46}));
  // y(-0.25) = 97; the last column covers buckets 99 and 100.
  EXPECT_EQ(drawn_rows(picture, 319), (std::vector<std::uint32_t>{96, 97}));
  EXPECT_TRUE(drawn_rows(picture, 160).empty());

  // Values beyond full scale clamp to rows 12 and 148.
  WaveformBuckets loud(0.0, 1.0);
  loud.add(0.0, 3.0f);
  loud.add(0.001, -3.0f);
  EXPECT_EQ(drawn_rows(loud.draw(), 0), rows_from(12, 148));
}

TEST(Waveform, AbsurdDurationsStayBounded) {
  WaveformBuckets huge(0.0, 1e300);
  EXPECT_EQ(huge.last_bucket(), std::numeric_limits<std::uint64_t>::max());
  huge.add(0.0, 1.0f);
  huge.add(0.5, -1.0f);
  huge.add(1e12, 1.0f);  // far past what is stored
  const std::vector<std::uint8_t> picture = huge.draw();
  EXPECT_EQ(drawn_rows(picture, 0), rows_from(12, 148));
  EXPECT_TRUE(drawn_rows(picture, 1).empty());
}

}  // namespace
}  // namespace velto::media
