#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "frame_pixels.h"
#include "rework/video/decoded_frame.h"
#include "rework/video/video_decoder.h"
#include "temp_dir.h"

namespace velto::media {
namespace {

using testing::fixture;
using testing::oracle_frame;
using testing::rgba;
using testing::TempDir;

VideoDecoder open_or_die(const std::string& name) {
  Result<VideoDecoder> decoder = VideoDecoder::open(fixture(name));
  EXPECT_TRUE(decoder.ok()) << name << ": " << (decoder ? "" : decoder.error());
  return std::move(decoder).value();
}

// 160x120, key frame every 25 frames (B-frames for H.264). The 29.97 fps Matroska file has
// millisecond timestamps up to half a millisecond before index / rate, which the 1 ms tolerance
// takes.
struct Clip {
  const char* name;
  std::int64_t frames;
  double rate;
};
const Clip kClips[] = {{"h264_bframes.mp4", 75, 25.0},
                       {"h264_bframes.avi", 75, 25.0},
                       {"h264.mkv", 75, 25.0},
                       {"vp9.webm", 50, 25.0},
                       {"ntsc.mkv", 60, 30000.0 / 1001.0}};

TEST(VideoDecoder, FramesMatchTheOracleForwardBackwardAndFar) {
  for (const Clip& clip : kClips) {
    SCOPED_TRACE(clip.name);
    VideoDecoder decoder = open_or_die(clip.name);
    EXPECT_DOUBLE_EQ(decoder.rate(), clip.rate);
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

// AVI carries decode timestamps only, and the decoder pushes each picture out two packets late
// (its reorder delay): index i must still show picture i, whether reached by stepping forward,
// by a seek back or far ahead, or from the drain at the end of the file.
TEST(VideoDecoder, FramesWithoutPresentationTimestampsShowTheirOwnPicture) {
  VideoDecoder decoder = open_or_die("h264_bframes.avi");
  for (std::int64_t index : {0, 1, 2, 10, 11, 12, 40, 41, 72, 73, 74, 3, 26, 25, 24, 60, 2}) {
    EXPECT_EQ(rgba(decoder.get_at(index)), oracle_frame("h264_bframes.avi", 160, 120, index))
        << "index " << index;
  }
  Result<FramePtr> past = decoder.get_at(75);
  ASSERT_FALSE(past.ok());
  EXPECT_EQ(past.error(), "reached end of stream before frame 75");
}

TEST(VideoDecoder, PastTheEndReportsEndOfStreamAndTheNextRequestSeeks) {
  VideoDecoder decoder = open_or_die("h264_bframes.mp4");
  ASSERT_TRUE(decoder.get_at(70).ok());
  Result<FramePtr> past = decoder.get_at(75);
  ASSERT_FALSE(past.ok());
  EXPECT_EQ(past.error(), "reached end of stream before frame 75");
  // Within a second of the last decoded frame, but after a failed request: it seeks again rather
  // than decoding on from the ended decoder.
  Result<FramePtr> again = decoder.get_at(76);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "reached end of stream before frame 76");
  // A frame within a second of the last one decoded is found again, and so is one far back.
  EXPECT_EQ(rgba(decoder.get_at(72)), oracle_frame("h264_bframes.mp4", 160, 120, 72));
  ASSERT_FALSE(decoder.get_at(75).ok());
  EXPECT_EQ(rgba(decoder.get_at(73)), oracle_frame("h264_bframes.mp4", 160, 120, 73));
  EXPECT_EQ(rgba(decoder.get_at(10)), oracle_frame("h264_bframes.mp4", 160, 120, 10));
}

// A file still being written when its decoder opened (a recording under way, a copy in progress,
// as a pipe's writer and a cut-off recording leave it): once it is finished, the pictures up to its
// new end are reached, and past that end the stream ends as before.
TEST(VideoDecoder, AFileThatGrewIsReadToItsNewEnd) {
  for (const char* name : {"pipe_0.mkv", "offset_0.mkv"}) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> whole = testing::read_bytes(fixture(name));
    ASSERT_FALSE(whole.empty());
    const std::size_t written = whole.size() * 4 / 10;
    TempDir folder;
    const std::string path = (folder.path() / "growing.mkv").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()),
                                                static_cast<std::streamsize>(written));
    Result<VideoDecoder> decoder = VideoDecoder::open(path);
    ASSERT_TRUE(decoder.ok()) << decoder.error();
    EXPECT_LT(decoder->end(), 6.0);
    ASSERT_TRUE(decoder->get_at(decoder->index_at(1.0)).ok());

    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(whole.data() + written),
               static_cast<std::streamsize>(whole.size() - written));
    // 12 s at 25 fps: the last picture is index 299. The picture is the one a decoder opened on
    // the finished file shows.
    const std::int64_t near_end = decoder->index_at(11.9);
    Result<FramePtr> frame = decoder->get_at(near_end);
    ASSERT_TRUE(frame.ok()) << frame.error();
    Result<VideoDecoder> finished = VideoDecoder::open(path);
    ASSERT_TRUE(finished.ok()) << finished.error();
    Result<FramePtr> expected = finished->get_at(near_end);
    ASSERT_TRUE(expected.ok()) << expected.error();
    EXPECT_EQ((*frame)->best_effort_timestamp, (*expected)->best_effort_timestamp);
    EXPECT_EQ(rgba(frame), rgba(expected));
    EXPECT_EQ(decoder->end(), finished->end());
    EXPECT_GT(decoder->end(), 12.0);
    EXPECT_TRUE(decoder->get_at(299).ok());
    Result<FramePtr> past = decoder->get_at(301);
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error(), "reached end of stream before frame 301");
  }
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
  EXPECT_NE(first->value().get(), second->value().get()) << "each caller owns its frame";
  EXPECT_EQ(rgba(*first), rgba(*second));
  // The pictures are shared with the decoder, never written again: a frame handed out keeps its
  // pixels while the decoder decodes on and seeks.
  ASSERT_TRUE(decoder.get_at(40).ok());
  ASSERT_TRUE(decoder.get_at(2).ok());
  EXPECT_EQ(rgba(*first), oracle_frame("h264_bframes.mp4", 160, 120, 10));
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

// The seek rule's threshold: up to 1.0 s past the last decoded frame decodes on (every packet in
// between is read); further ahead seeks to the key frame before the target (few packets). Key
// frames sit at 0, 1 and 2 s. The check is asked once before reading and once per packet.
TEST(VideoDecoder, OneSecondAheadDecodesOnAndFurtherSeeks) {
  struct Case {
    std::int64_t from;
    std::int64_t to;
    bool seeks;
  };
  for (const Case& c : {Case{26, 50, false},    // 1.04 s -> 2.00 s: 0.96 s ahead
                        Case{25, 50, false},    // exactly 1.0 s ahead
                        Case{24, 51, true},     // 0.96 s -> 2.04 s: 1.08 s ahead
                        Case{50, 26, true}}) {  // back from 2.0 s to 1.04 s
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    VideoDecoder decoder = open_or_die("h264_bframes.mp4");
    ASSERT_TRUE(decoder.get_at(c.from).ok());
    int checks = 0;
    const std::function<bool()> counting = [&checks] { ++checks; return false; };
    auto frame = decoder.get_at_cancellable(c.to, counting);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(rgba(*frame), oracle_frame("h264_bframes.mp4", 160, 120, c.to));
    if (c.seeks) {
      EXPECT_LE(checks, 8) << "read from the key frame before the target";
    } else {
      EXPECT_GE(checks, 22) << "read on through every packet in between";
    }
  }
}

// What a request would decode, told without decoding: the seconds decoded on from the last frame,
// or none where the request seeks (nothing decoded yet, back, far ahead, after a cancelled one).
TEST(VideoDecoder, DistanceToTellsHowFarARequestDecodesOn) {
  VideoDecoder decoder = open_or_die("h264_bframes.mp4");
  EXPECT_EQ(decoder.distance_to(0), std::nullopt);
  ASSERT_TRUE(decoder.get_at(20).ok());
  struct Case {
    std::int64_t index;
    std::optional<double> seconds;
  };
  for (const Case& c : {Case{20, 0.0}, Case{21, 0.04}, Case{30, 0.4}, Case{10, std::nullopt},
                        Case{60, std::nullopt}}) {
    SCOPED_TRACE(c.index);
    const std::optional<double> distance = decoder.distance_to(c.index);
    ASSERT_EQ(distance.has_value(), c.seconds.has_value());
    if (c.seconds) {
      EXPECT_NEAR(*distance, *c.seconds, 1e-6);
    }
  }
  // Cut short after reading packets, a request leaves the position lost.
  int checks = 0;
  const std::function<bool()> third_packet = [&checks] { return ++checks == 4; };
  EXPECT_FALSE(decoder.get_at_cancellable(30, third_packet).has_value());
  EXPECT_EQ(decoder.distance_to(21), std::nullopt);
}

TEST(VideoDecoder, RateIsTheAverageFrameRateOrThirtyWithoutADenominator) {
  struct Case {
    AVRational average;
    double rate;
  };
  for (const Case& c : {Case{{25, 1}, 25.0}, Case{{30000, 1001}, 30000.0 / 1001.0},
                        Case{{0, 0}, 30.0}, Case{{0, 1}, 0.0}}) {
    AVStream stream{};
    stream.avg_frame_rate = c.average;
    EXPECT_DOUBLE_EQ(stream_rate(stream), c.rate) << c.average.num << "/" << c.average.den;
  }
  // An attached cover picture has no average rate.
  EXPECT_DOUBLE_EQ(open_or_die("cover.mp3").rate(), 30.0);
}

TEST(VideoDecoder, TimesBeforeTheEndNeverIndexPastTheLastFrame) {
  // 75 frames at 25 fps in every container: the last frame, 74, covers 2.96 s up to 3 s.
  struct Case {
    double seconds;
    std::int64_t index;
  };
  for (const char* name : {"h264_bframes.mp4", "h264_bframes.avi", "h264.mkv"}) {
    SCOPED_TRACE(name);
    VideoDecoder decoder = open_or_die(name);
    EXPECT_NEAR(decoder.end(), 3.0, 0.02);
    for (const Case& c : {Case{0.0, 0}, Case{1.02, 26}, Case{2.0, 50}, Case{2.96, 74},
                          Case{2.98, 74}, Case{2.99, 74}, Case{3.0, 75}, Case{10.0, 250}}) {
      EXPECT_EQ(decoder.index_at(c.seconds), c.index) << c.seconds;
    }
    EXPECT_EQ(rgba(decoder.get_at(decoder.index_at(2.99))), oracle_frame(name, 160, 120, 74));
  }
  // Without a known end the index is the plain rounding.
  EXPECT_EQ(frame_index_inside(2.99, 25.0, 0.0), 75);
  EXPECT_EQ(frame_index_inside(11.99, 25.0, 12.0), 299);
  EXPECT_EQ(frame_index_inside(11.98, 25.0, 12.0), 299);
  EXPECT_EQ(frame_index_inside(11.0, 25.0, 12.0), 275);
  EXPECT_EQ(frame_index_inside(12.0, 25.0, 12.0), 300);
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

// A request cut short after some packets has dropped them (and maybe sought far away): the next
// request, even one just ahead of the last frame handed out, must show its own picture, never one
// decoded on from the broken stream. B-frames, VP9 and files with a single key frame (where every
// picture depends on all before it) each break differently.
TEST(VideoDecoder, AfterACancelledRequestTheNextShowsItsOwnFrame) {
  struct File {
    const char* name;
    std::int64_t last;
  };
  struct Step {
    std::int64_t from;       // decoded first
    std::int64_t cancelled;  // then asked for and given up part-way
    std::int64_t next;       // then asked for
  };
  for (const File& file : {File{"h264_bframes.mp4", 74}, File{"h264_bframes.avi", 74},
                           File{"vp9.webm", 49}, File{"one_key.mp4", 74},
                           File{"one_key.webm", 49}}) {
    for (const Step& step : {Step{5, 20, 8},            // near, decoding on
                             Step{5, file.last, 8},     // far ahead, then back near
                             Step{40, 12, 41},          // far back, then on from where it was
                             Step{10, 20, 20}}) {       // the very frame that was cancelled
      for (int give_up_at : {1, 2, 3, 5, 9}) {
        SCOPED_TRACE(std::string(file.name) + " " + std::to_string(step.from) + " -> " +
                     std::to_string(step.cancelled) + " (gives up at packet " +
                     std::to_string(give_up_at) + ") -> " + std::to_string(step.next));
        VideoDecoder decoder = open_or_die(file.name);
        ASSERT_TRUE(decoder.get_at(step.from).ok());
        int asked = 0;
        const std::function<bool()> part_way = [&asked, give_up_at] {
          return asked++ == give_up_at;  // the first question comes before reading
        };
        ASSERT_FALSE(decoder.get_at_cancellable(step.cancelled, part_way).has_value());
        EXPECT_EQ(rgba(decoder.get_at(step.next)), oracle_frame(file.name, 160, 120, step.next));
        EXPECT_EQ(rgba(decoder.get_at(step.next + 1)),
                  oracle_frame(file.name, 160, 120, step.next + 1));
      }
    }
  }
}

// Scrubbing: a far request that a newer one cuts short, then a request near the last frame
// shown, over and over. Each near request shows its own frame.
TEST(VideoDecoder, FarThenNearScrubbingAlwaysShowsTheNearFrame) {
  for (const char* name : {"h264_bframes.mp4", "vp9.webm", "one_key.mp4"}) {
    SCOPED_TRACE(name);
    VideoDecoder decoder = open_or_die(name);
    std::int64_t near = 3;
    ASSERT_TRUE(decoder.get_at(near).ok());
    for (int round = 0; round < 12; ++round) {
      SCOPED_TRACE(round);
      const std::int64_t far = 45 - round;
      int asked = 0;
      const int give_up_at = 1 + round % 5;
      const std::function<bool()> cut_short = [&asked, give_up_at] {
        return asked++ == give_up_at;
      };
      ASSERT_FALSE(decoder.get_at_cancellable(far, cut_short).has_value());
      near += 1 + round % 2;
      EXPECT_EQ(rgba(decoder.get_at(near)), oracle_frame(name, 160, 120, near));
    }
  }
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
