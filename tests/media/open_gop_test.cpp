// Open GOPs: the pictures shown just before a key frame follow it in the file and are decoded from
// the key frame before, so a seek that lands on the key frame would show it in their place. Each
// picture near the first two key frames must be the one ffmpeg decodes, whether reached by a seek
// from elsewhere or by stepping back one frame at a time.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures.h"
#include "frame_pixels.h"
#include "rework/video/video_decoder.h"

namespace velto::media {
namespace {

using testing::fixture;
using testing::oracle_frame;
using testing::rgba;

struct OpenGopFile {
  const char* name;
  const char* oracle;  // the Matroska copy holds the same stream as the MP4
  std::int64_t first_key;
  std::int64_t second_key;
};
const OpenGopFile kFiles[] = {{"hevc_open_gop.mp4", "hevc_open_gop.mp4", 30, 60},
                              {"hevc_open_gop.mkv", "hevc_open_gop.mp4", 30, 60},
                              {"h264_open_gop.mp4", "h264_open_gop.mp4", 25, 50}};

VideoDecoder open_or_die(const std::string& name) {
  Result<VideoDecoder> decoder = VideoDecoder::open(fixture(name));
  EXPECT_TRUE(decoder.ok()) << name << ": " << (decoder ? "" : decoder.error());
  return std::move(decoder).value();
}

TEST(OpenGop, FramesBeforeAKeyFrameShowTheirOwnPictureAfterASeek) {
  for (const OpenGopFile& file : kFiles) {
    for (std::int64_t key : {file.first_key, file.second_key}) {
      for (std::int64_t index = key - 6; index <= key + 1; ++index) {
        SCOPED_TRACE(std::string(file.name) + " frame " + std::to_string(index));
        // Back from the end of the file (a seek) and from a new decoder.
        VideoDecoder decoder = open_or_die(file.name);
        ASSERT_TRUE(decoder.get_at(file.second_key + 3).ok());
        EXPECT_EQ(rgba(decoder.get_at(index)), oracle_frame(file.oracle, 160, 120, index));
        VideoDecoder fresh = open_or_die(file.name);
        EXPECT_EQ(rgba(fresh.get_at(index)), oracle_frame(file.oracle, 160, 120, index));
        // And on from there, frame by frame.
        EXPECT_EQ(rgba(fresh.get_at(index + 1)), oracle_frame(file.oracle, 160, 120, index + 1));
      }
    }
  }
}

TEST(OpenGop, SteppingBackOneFrameAtATimeShowsEachPicture) {
  for (const OpenGopFile& file : kFiles) {
    VideoDecoder decoder = open_or_die(file.name);
    for (std::int64_t index = file.second_key + 3; index >= file.first_key - 6; --index) {
      EXPECT_EQ(rgba(decoder.get_at(index)), oracle_frame(file.oracle, 160, 120, index))
          << file.name << " frame " << index;
    }
  }
}

}  // namespace
}  // namespace velto::media
