// Files whose timestamps start late (tests/media/make_offset_fixtures.sh), through velto-headless:
// the import probe's duration and the video decoder's end are the span of the pictures and sound
// from the container's start, whatever the offset and whether a Matroska header holds where the
// content ends or how long it lasts; the thumbnail made without a time is the picture shown a tenth
// of the way into that span (ffmpeg's decode of the file is the reference), and for sound alone the
// waveform is drawn across its whole width.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base64_decode.h"
#include "device_reference.h"
#include "headless_session.h"
#include "software_vulkan.h"

namespace velto::testing {
namespace {

using media::testing::decode64;
using media::testing::fixture;
using media::testing::oracle_frame;
using media::testing::Reference;
using nlohmann::json;

constexpr double kRate = 25.0;
constexpr std::uint32_t kWidth = 96, kHeight = 72;
// The oracles hold ffmpeg's pictures 20 to 40 of each file.
constexpr std::size_t kFirstOracle = 20, kLastOracle = 40;

// The waveform's columns that hold no drawn pixel.
std::vector<std::uint32_t> blank_columns(const std::vector<std::uint8_t>& picture) {
  std::vector<std::uint32_t> blank;
  for (std::uint32_t x = 0; x < 320; ++x) {
    bool drawn = false;
    for (std::uint32_t y = 0; y < 160 && !drawn; ++y) drawn = picture[(std::size_t{y} * 320 + x) * 4 + 3] != 0;
    if (!drawn) blank.push_back(x);
  }
  return blank;
}

struct Case {
  const char* name;
  // The last picture's end less the container's start; for sound alone, the end its header gives.
  double span;
  bool pictures;
};

void check(HeadlessSession& host, const Case& c) {
  const std::string path = fixture(c.name);
  const json imported = host.request("import_paths", {{"paths", {path}}});
  ASSERT_TRUE(imported.contains("ok") && imported["ok"].size() == 1) << imported.dump();
  EXPECT_NEAR(imported["ok"][0]["duration"].get<double>(), c.span, 0.0005);

  const json thumbnail = host.request("generate_thumbnail", {{"path", path}});
  ASSERT_TRUE(thumbnail.contains("ok")) << thumbnail.dump();
  const std::vector<std::uint8_t> pixels = decode64(thumbnail["ok"]["rgbaBase64"].get<std::string>());
  if (!c.pictures) {
    ASSERT_EQ(thumbnail["ok"]["width"], 320);
    ASSERT_EQ(pixels.size(), 320U * 160U * 4U);
    const std::vector<std::uint32_t> blank = blank_columns(pixels);
    EXPECT_TRUE(blank.empty()) << blank.size() << " blank columns, the first " << blank.front();
    return;
  }
  EXPECT_EQ(thumbnail["ok"]["width"], kWidth);
  EXPECT_EQ(thumbnail["ok"]["height"], kHeight);
  const Reference ffmpeg(c.name);
  const std::size_t shown = ffmpeg.shown_at_frame(std::llround(c.span / 10.0 * kRate), kRate);
  ASSERT_GE(shown, kFirstOracle);
  ASSERT_LE(shown, kLastOracle);
  EXPECT_TRUE(pixels == oracle_frame(std::string(c.name) + ".near_tenth", kWidth, kHeight,
                                     static_cast<std::int64_t>(shown - kFirstOracle)))
      << "not ffmpeg's picture " << shown;

  // The media page's decoder shows the last picture up to the span's end; past it the stream ends.
  const json last = host.request("preview_seek", {{"path", path}, {"seconds", c.span - 0.001}});
  EXPECT_TRUE(last.contains("ok")) << last.dump();
  const json past = host.request("preview_seek", {{"path", path}, {"seconds", c.span + 0.001}});
  EXPECT_EQ(past["err"], "reached end of stream before frame " + std::to_string(std::llround((c.span + 0.001) * kRate)));
}

TEST(HeadlessLateStart, ProbeDecoderAndThumbnailTakeTheSameSpan) {
  ASSERT_TRUE(use_software_vulkan());
  HeadlessSession host(VELTO_HEADLESS_PATH, {"--backend=real", "--linger", "0"});
  ASSERT_EQ(host.request("wait_for_backend_ready"), (json{{"id", 1}, {"ok", nullptr}}));
  // 12 s at 25 fps; an MP4's pictures start 22 ms after its sound's first sample, a Matroska
  // file's 21 ms.
  const Case cases[] = {
      {"offset_0.mp4", 12.0, true},      {"offset_7.3.mp4", 12.022, true}, {"offset_3600.mp4", 12.022, true},
      {"offset_0.mkv", 12.021, true},    {"offset_7.3.mkv", 12.021, true}, {"offset_3600.mkv", 12.021, true},
      {"length_7.3.mkv", 12.021, true},  // its header says 12.021 s, not 19.3 s
      {"sound_7.3.mkv", 12.021, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    check(host, c);
  }
  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace velto::testing
