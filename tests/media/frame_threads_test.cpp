// Frame threads: a decoder running several threads may hold finished frames and refuse further
// packets until they are read (libdav1d's AV1 decoder does within the first frames). VP9 from
// libvpx's realtime mode, with and without sound, and AV1: every picture must be the one ffmpeg
// decodes, at any thread count.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fixtures.h"
#include "frame_pixels.h"
#include "rework/video/video_decoder.h"

namespace velto::media {
namespace {

using testing::fixture;
using testing::oracle_frame;
using testing::rgba;

constexpr std::uint32_t kWidth = 160;
constexpr std::uint32_t kHeight = 120;
constexpr std::int64_t kFrames = 50;

TEST(FrameThreads, EveryPictureAtOneFourAndEightThreads) {
  for (const char* name : {"vp9.webm", "vp9_realtime_opus.webm", "vp9_realtime_vorbis.webm", "av1.webm"}) {
    for (int threads : {1, 4, 8}) {
      SCOPED_TRACE(std::string(name) + " on " + std::to_string(threads) + " threads");
      Result<VideoDecoder> opened = VideoDecoder::open(fixture(name), threads);
      ASSERT_TRUE(opened.ok()) << opened.error();
      VideoDecoder& decoder = *opened;
      for (std::int64_t index = 0; index < kFrames; ++index) {
        ASSERT_EQ(rgba(decoder.get_at(index)), oracle_frame(name, kWidth, kHeight, index)) << "frame " << index;
      }
      // Seeks back and far ahead, then on frame by frame and past the end.
      for (std::int64_t index : {12, 13, 14, 3, 40, 41, 49}) {
        EXPECT_EQ(rgba(decoder.get_at(index)), oracle_frame(name, kWidth, kHeight, index)) << "frame " << index;
      }
      // The files with sound last 3 or 8 ms past 2 s: until then the last picture holds.
      std::int64_t end = kFrames;
      if (decoder.end() > 2.0) {
        EXPECT_EQ(rgba(decoder.get_at(end)), oracle_frame(name, kWidth, kHeight, kFrames - 1));
        ++end;
      }
      Result<FramePtr> past = decoder.get_at(end);
      ASSERT_FALSE(past.ok());
      EXPECT_EQ(past.error(), "reached end of stream before frame " + std::to_string(end));
    }
  }
}

}  // namespace
}  // namespace velto::media
