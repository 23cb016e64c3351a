// Files whose timestamps start late, and Matroska files whose header has no length or a wrong one
// (tests/media/make_offset_fixtures.sh), through velto-headless: the import probe's duration and the
// video decoder's end are the span of the pictures and sound from the container's start, whatever
// the offset and whatever a Matroska header holds (where the content ends, how long it lasts,
// nothing, a wrong figure, or the length of a file since cut short); the thumbnail made without a
// time is the picture shown a tenth of the way into that span (ffmpeg's decode of the file is the
// reference), and for sound alone the waveform is drawn across its whole width. A file's end is
// read once for its probe, thumbnail and decoders together, and not at all for a Matroska file that
// starts at 0 with a right header: counted from the lines VELTO_TRACE_DECODES=1 writes on standard
// error for each read of a file's end and each decoder opened.

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base64_decode.h"
#include "device_reference.h"
#include "frame_files.h"
#include "headless_session.h"
#include "software_vulkan.h"

namespace velto::testing {
namespace {

namespace fs = std::filesystem;
using media::testing::decode64;
using media::testing::fixture;
using media::testing::leading_numbers;
using media::testing::oracle_frame;
using media::testing::Reference;
using nlohmann::json;

constexpr double kRate = 25.0;
constexpr std::uint32_t kWidth = 96, kHeight = 72;
// The oracles hold ffmpeg's pictures 10 to 40 of each file.
constexpr std::size_t kFirstOracle = 10, kLastOracle = 40;

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// How many times `text` holds `part`.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The ends that the decoders opened on `path` took, from their lines on standard error.
std::vector<double> decoder_ends(const std::string& log, const std::string& path) {
  std::vector<double> ends;
  const std::string line = "video decode: opened " + path + ", its end at ";
  for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
    ends.push_back(std::strtod(log.c_str() + at + line.size(), nullptr));
  }
  return ends;
}

// velto-headless with VELTO_TRACE_DECODES=1 and its standard error going to `log` (this process's
// own is restored).
std::unique_ptr<HeadlessSession> start_logged(const fs::path& log) {
  ::setenv("VELTO_TRACE_DECODES", "1", 1);
  const int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(file, STDERR_FILENO);
  auto session = std::make_unique<HeadlessSession>(VELTO_HEADLESS_PATH, std::vector<std::string>{"--backend=real", "--linger", "0"});
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(file);
  return session;
}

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
  // The last picture's end less the container's start; for sound alone, the end its header gives;
  // 0: as ffprobe's packets give it (the fixture's .span).
  double span;
  bool pictures;
  // Reads of the file's end for its import, thumbnail and decoders together.
  std::size_t end_reads;
};

void check(HeadlessSession& host, const fs::path& log, Case c) {
  const std::string path = fixture(c.name);
  if (c.span == 0.0) {
    const std::vector<double> span = leading_numbers(path + ".span");
    ASSERT_EQ(span.size(), 1U);
    c.span = span[0];
  }
  const std::string read_line = "media span: reading the end of " + path + "\n";
  const json imported = host.request("import_paths", {{"paths", {path}}});
  ASSERT_TRUE(imported.contains("ok") && imported["ok"].size() == 1) << imported.dump();
  EXPECT_NEAR(imported["ok"][0]["duration"].get<double>(), c.span, 0.0005);
  EXPECT_EQ(count_of(read_text(log), read_line), c.end_reads) << "after the import";

  const json thumbnail = host.request("generate_thumbnail", {{"path", path}});
  ASSERT_TRUE(thumbnail.contains("ok")) << thumbnail.dump();
  const std::vector<std::uint8_t> pixels = decode64(thumbnail["ok"]["rgbaBase64"].get<std::string>());
  if (!c.pictures) {
    ASSERT_EQ(thumbnail["ok"]["width"], 320);
    ASSERT_EQ(pixels.size(), 320U * 160U * 4U);
    const std::vector<std::uint32_t> blank = blank_columns(pixels);
    EXPECT_TRUE(blank.empty()) << blank.size() << " blank columns, the first " << blank.front();
    EXPECT_EQ(count_of(read_text(log), read_line), c.end_reads) << "after the waveform";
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
  EXPECT_EQ(past.value("err", std::string()), "reached end of stream before frame " + std::to_string(std::llround((c.span + 0.001) * kRate)));

  // The thumbnail's decoder and the media page's both took the span as their end, and neither
  // read the file's end again.
  const std::string text = read_text(log);
  const std::vector<double> ends = decoder_ends(text, path);
  EXPECT_EQ(ends.size(), 2U);
  for (const double end : ends) EXPECT_NEAR(end, c.span, 0.0005);
  EXPECT_EQ(count_of(text, read_line), c.end_reads) << "after the thumbnail and the media page's decoder";
}

TEST(HeadlessLateStart, ProbeDecoderAndThumbnailTakeTheSameSpan) {
  ASSERT_TRUE(use_software_vulkan());
  ScratchDir scratch;
  const fs::path log = scratch.path() / "stderr.log";
  const std::unique_ptr<HeadlessSession> host = start_logged(log);
  ASSERT_EQ(host->request("wait_for_backend_ready"), (json{{"id", 1}, {"ok", nullptr}}));
  // 12 s at 25 fps; an MP4's pictures start 22 ms after its sound's first sample, a Matroska
  // file's 21 ms. An MP4's streams give their own ends, so it is never read.
  const Case cases[] = {
      {"offset_0.mp4", 12.0, true, 0},      {"offset_7.3.mp4", 12.022, true, 0},
      {"offset_3600.mp4", 12.022, true, 0}, {"offset_0.mkv", 12.021, true, 0},
      {"offset_7.3.mkv", 12.021, true, 1},  {"offset_3600.mkv", 12.021, true, 1},
      {"length_7.3.mkv", 12.021, true, 1},  // its header says 12.021 s, not 19.3 s
      {"sound_7.3.mkv", 12.021, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    check(*host, log, c);
  }
  EXPECT_EQ(host->finish(), 0);
}

// Matroska files whose header has no length (written to a pipe), a wrong one, or the length of the
// whole of a file since cut to 60 % of its bytes: the span comes from the file's last blocks.
TEST(HeadlessLateStart, MatroskaWithoutARightLengthTakesItsLastBlocks) {
  ASSERT_TRUE(use_software_vulkan());
  ScratchDir scratch;
  const fs::path log = scratch.path() / "stderr.log";
  const std::unique_ptr<HeadlessSession> host = start_logged(log);
  ASSERT_EQ(host->request("wait_for_backend_ready"), (json{{"id", 1}, {"ok", nullptr}}));
  const Case cases[] = {
      {"pipe_0.mkv", 12.021, true, 1},   {"pipe_7.3.mkv", 12.021, true, 1},
      {"huge_7.3.mkv", 12.021, true, 1},  // 1e9 s
      {"half_7.3.mkv", 12.021, true, 1},  // 6.01 s
      {"tiny_7.3.mkv", 12.021, true, 1},  // 1 ms
      {"zero_7.3.mkv", 12.021, true, 1},  {"negative_7.3.mkv", 12.021, true, 1},
      {"huge_0.mkv", 12.021, true, 1},    {"zero_0.mkv", 12.021, true, 1},
      {"cut_0.mkv", 0.0, true, 1},
      {"cut_7.3.mkv", 0.0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    check(*host, log, c);
  }
  EXPECT_EQ(host->finish(), 0);
}

}  // namespace
}  // namespace velto::testing
