#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "rework/video/decoded_frame.h"
#include "rework/video/video_decoder.h"

namespace velto::media {
namespace {

using testing::fixture;
using testing::oracle_frame;

std::vector<std::uint8_t> rgba(const Result<FramePtr>& frame) {
  if (!frame) {
    ADD_FAILURE() << frame.error();
    return {};
  }
  Result<DecodedFrame> converted = to_decoded_frame(**frame);
  if (!converted) {
    ADD_FAILURE() << converted.error();
    return {};
  }
  return std::move(converted->pixels);
}

VideoDecoder open_or_die(const std::string& name) {
  Result<VideoDecoder> decoder = VideoDecoder::open(fixture(name));
  EXPECT_TRUE(decoder.ok()) << name << ": " << (decoder ? "" : decoder.error());
  return std::move(decoder).value();
}

// 160x120 at 25 fps, 75 frames, key frame every 25 frames (B-frames for H.264).
struct Clip {
  const char* name;
  std::int64_t frames;
};
const Clip kClips[] = {
    {"h264_bframes.mp4", 75}, {"h264.mkv", 75}, {"vp9.webm", 50}};

TEST(VideoDecoder, FramesMatchTheOracleForwardBackwardAndFar) {
  for (const Clip& clip : kClips) {
    SCOPED_TRACE(clip.name);
    VideoDecoder decoder = open_or_die(clip.name);
    EXPECT_DOUBLE_EQ(decoder.rate(), 25.0);
    const std::int64_t last = clip.frames - 1;
    // 0 opens with a seek; 1, 3, 20 step forward within a second; last jumps far ahead; 7 and
    // 30 go back; 30 -> 31 steps again.
    for (std::int64_t index : {std::int64_t{0}, std::int64_t{1}, std::int64_t{3}, std::int64_t{20},
                               last, std::int64_t{7}, std::int64_t{30}, std::int64_t{31}}) {
      SCOPED_TRACE(index);
      EXPECT_EQ(rgba(decoder.get_at(index)), oracle_frame(clip.name, 160, 120, index));
    }
  }
}

TEST(VideoDecoder, SequentialDecodeReachesTheLastFrame) {
  for (const Clip& clip : kClips) {
    SCOPED_TRACE(clip.name);
    VideoDecoder decoder = open_or_die(clip.name);
    for (std::int64_t index = 0; index < clip.frames; ++index) {
      ASSERT_EQ(rgba(decoder.get_at(index)), oracle_frame(clip.name, 160, 120, index))
          << "frame " << index;
    }
  }
}

// AVI carries no presentation timestamps: frames are timed by their best-effort timestamps, which
// trail the pictures by the decoder's reorder delay (two frames in this file). Every picture is
// reachable, the last one included.
TEST(VideoDecoder, FramesWithoutTimestampsUseBestEffortTimes) {
  VideoDecoder decoder = open_or_die("h264_bframes.avi");
  for (std::int64_t picture : {10, 40, 11, 12, 72, 73, 74}) {
    EXPECT_EQ(rgba(decoder.get_at(picture + 2)),
              oracle_frame("h264_bframes.avi", 160, 120, picture))
        << "picture " << picture;
  }
  EXPECT_EQ(rgba(decoder.get_at(0)), oracle_frame("h264_bframes.avi", 160, 120, 0));
}

TEST(VideoDecoder, PastTheEndReportsEndOfStreamThenEndOfFileThenRecovers) {
  VideoDecoder decoder = open_or_die("h264_bframes.mp4");
  ASSERT_TRUE(decoder.get_at(70).ok());
  Result<FramePtr> past = decoder.get_at(75);
  ASSERT_FALSE(past.ok());
  EXPECT_EQ(past.error(), "reached end of stream before frame 75");
  // Within a second of the last decoded frame: no seek, and the decoder has ended.
  Result<FramePtr> again = decoder.get_at(76);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "End of file");
  // Going back seeks and recovers.
  EXPECT_EQ(rgba(decoder.get_at(10)), oracle_frame("h264_bframes.mp4", 160, 120, 10));
}

TEST(VideoDecoder, RepeatedIndexIsServedFromTheCacheWithoutTheCheck) {
  VideoDecoder decoder = open_or_die("h264_bframes.mp4");
  int checks = 0;
  const std::function<bool()> counting = [&checks] { ++checks; return false; };
  auto first = decoder.get_at_cancellable(10, counting);
  ASSERT_TRUE(first.has_value() && first->ok());
  const int after_first = checks;
  EXPECT_GT(after_first, 0);
  auto second = decoder.get_at_cancellable(10, counting);
  ASSERT_TRUE(second.has_value() && second->ok());
  EXPECT_EQ(checks, after_first);
  EXPECT_NE((**first)->data[0], (**second)->data[0]) << "each caller owns its copy";
  EXPECT_EQ(rgba(*first), rgba(*second));
}

// The check is asked once before reading and once per packet, so it counts the packets read.
TEST(VideoDecoder, SteppingForwardDecodesOnWithoutSeeking) {
  VideoDecoder decoder = open_or_die("h264_bframes.mp4");
  ASSERT_TRUE(decoder.get_at(20).ok());
  int checks = 0;
  const std::function<bool()> counting = [&checks] { ++checks; return false; };
  auto next = decoder.get_at_cancellable(21, counting);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(rgba(*next), oracle_frame("h264_bframes.mp4", 160, 120, 21));
  EXPECT_LE(checks, 3) << "one step forward reads a packet or two, not from a key frame";
  // Back to 22 after 49 (more than a second away) seeks to the key frame at 0 and reads on.
  ASSERT_TRUE(decoder.get_at(49).ok());
  checks = 0;
  auto back = decoder.get_at_cancellable(22, counting);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(rgba(*back), oracle_frame("h264_bframes.mp4", 160, 120, 22));
  EXPECT_GE(checks, 22);
}

TEST(VideoDecoder, CancelledRequestReturnsNothingAndKeepsTheCache) {
  VideoDecoder decoder = open_or_die("h264_bframes.mp4");
  ASSERT_TRUE(decoder.get_at(5).ok());
  const std::function<bool()> give_up = [] { return true; };
  EXPECT_FALSE(decoder.get_at_cancellable(40, give_up).has_value());
  // Giving up on the third packet drops it and ends the call.
  int packets = 0;
  const std::function<bool()> third = [&packets] { return ++packets == 4; };  // 1st call: start
  EXPECT_FALSE(decoder.get_at_cancellable(60, third).has_value());
  // The cached frame is still index 5.
  int checks = 0;
  const std::function<bool()> counting = [&checks] { ++checks; return false; };
  auto cached = decoder.get_at_cancellable(5, counting);
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(checks, 0);
  EXPECT_EQ(rgba(*cached), oracle_frame("h264_bframes.mp4", 160, 120, 5));
}

TEST(VideoDecoder, StillPicturesAnswerEveryIndex) {
  for (const char* name : {"image.jpg", "image.jpeg", "image.png", "image.gif", "image.bmp",
                           "image.webp", "cover.mp3"}) {
    SCOPED_TRACE(name);
    VideoDecoder decoder = open_or_die(name);
    EXPECT_TRUE(decoder.is_still());
    const std::vector<std::uint8_t> oracle = oracle_frame(name, 64, 48, 0);
    ASSERT_FALSE(oracle.empty());
    for (std::int64_t index : {0, 50, 0, 3}) {
      EXPECT_EQ(rgba(decoder.get_at(index)), oracle) << "index " << index;
    }
  }
}

TEST(VideoDecoder, AnimatedGifDecodesEachFrame) {
  VideoDecoder decoder = open_or_die("animated.gif");
  EXPECT_FALSE(decoder.is_still());
  for (std::int64_t index : {0, 1, 4, 9, 2}) {
    EXPECT_EQ(rgba(decoder.get_at(index)), oracle_frame("animated.gif", 64, 48, index))
        << "index " << index;
  }
}

TEST(VideoDecoder, OpenFailures) {
  struct Case {
    const char* name;
    const char* error;
  };
  for (const Case& c : {Case{"tone.wav", "no video stream in file"},
                        Case{"missing.mp4", "No such file or directory"},
                        Case{"text.mp4", "Invalid data found when processing input"},
                        Case{"empty.mp4", "Invalid data found when processing input"}}) {
    Result<VideoDecoder> decoder = VideoDecoder::open(fixture(c.name));
    ASSERT_FALSE(decoder.ok()) << c.name;
    EXPECT_EQ(decoder.error(), c.error) << c.name;
  }
}

TEST(DecodedFrame, RowsArePackedWhateverTheLineSize) {
  for (auto [w, h] : {std::pair{1920, 1080}, std::pair{33, 7}}) {
    FramePtr frame = make_frame();
    frame->format = AV_PIX_FMT_RGBA;
    frame->width = w;
    frame->height = h;
    ASSERT_GE(av_frame_get_buffer(frame.get(), 64), 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w * 4; ++x) {
        frame->data[0][y * frame->linesize[0] + x] = static_cast<std::uint8_t>(x + y);
      }
    }
    Result<DecodedFrame> out = to_decoded_frame(*frame);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->width, static_cast<std::uint32_t>(w));
    EXPECT_EQ(out->pixels.size(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    EXPECT_EQ(out->pixels[row * static_cast<std::size_t>(h - 1)], static_cast<std::uint8_t>(h - 1));
  }
}

}  // namespace
}  // namespace velto::media
