/*
 * Checks AudioDecoder::audio_frame_at on the fixtures. Every format yields frames with FFmpeg's
 * default layout for its channel count, starting at or just after the requested time. A repeated
 * time gives an equal timestamp in a separate buffer, and a time past the end fails with a message
 * that a later seek back recovers from. probe_stream_kinds is checked for which stream kinds a
 * file holds.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "rework/video/audio_decoder.h"
#include "rework/video/stream_kinds.h"

namespace velto::media {
namespace {

using testing::fixture;

TEST(AudioDecoder, DecodesEveryImportedFormatWithDefaultLayouts) {
  struct Case {
    const char* name;
    int channels;
  };
  for (const Case& c : {Case{"tone.wav", 2}, Case{"tone.flac", 2}, Case{"tone.aac", 2},
                        Case{"tone.m4a", 2}, Case{"tone.ogg", 2}, Case{"tone.mp3", 2},
                        Case{"cover.mp3", 2}, Case{"surround51.wav", 6}}) {
    SCOPED_TRACE(c.name);
    Result<AudioDecoder> decoder = AudioDecoder::open(fixture(c.name));
    ASSERT_TRUE(decoder.ok()) << decoder.error();
    // 0.5 is followed by 0.2, so the decoder must step back as well as forward.
    for (double t : {0.0, 0.5, 0.2, 0.9}) {
      Result<FramePtr> frame = decoder->audio_frame_at(t);
      ASSERT_TRUE(frame.ok()) << t << ": " << frame.error();
      EXPECT_GT((*frame)->nb_samples, 0);
      AVChannelLayout expected{};
      av_channel_layout_default(&expected, c.channels);
      EXPECT_EQ(av_channel_layout_compare(&(*frame)->ch_layout, &expected), 0);
      const AVRational tb = decoder->time_base();
      // Start in seconds is the timestamp times the time base; with a base of 1/44100, a timestamp
      // of 22050 is 0.5 s. The 1 ms slack allows a start just before t.
      const double start = static_cast<double>((*frame)->best_effort_timestamp) * tb.num / tb.den;
      EXPECT_GE(start + 0.001, t);
      EXPECT_LT(start, t + 0.2) << "the first frame at or after the time, not a later one";
    }
  }
}

TEST(AudioDecoder, SameTimeIsCachedAndNearTimesAreNot) {
  Result<AudioDecoder> decoder = AudioDecoder::open(fixture("tone.wav"));
  ASSERT_TRUE(decoder.ok());
  Result<FramePtr> a = decoder->audio_frame_at(0.5);
  Result<FramePtr> b = decoder->audio_frame_at(0.5);
  Result<FramePtr> c = decoder->audio_frame_at(0.50001);
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  EXPECT_EQ((*a)->pts, (*b)->pts);
  // The timestamps are equal but the sample pointers differ, so each call hands back its own
  // buffer.
  EXPECT_NE((*a)->data[0], (*b)->data[0]);
  // A time 10 µs later already gives a later frame, so requests are matched on the exact time, not
  // rounded to a frame.
  EXPECT_GT((*c)->pts, (*a)->pts);
}

TEST(AudioDecoder, Errors) {
  Result<AudioDecoder> decoder = AudioDecoder::open(fixture("tone.flac"));
  ASSERT_TRUE(decoder.ok());
  Result<FramePtr> past = decoder->audio_frame_at(12.3);
  ASSERT_FALSE(past.ok());
  EXPECT_EQ(past.error(), "reached end of stream before 12.300s");
  EXPECT_TRUE(decoder->audio_frame_at(0.1).ok()) << "a seek back recovers";
  // Every digit of a huge time, exactly.
  Result<FramePtr> far = decoder->audio_frame_at(1e300);
  ASSERT_FALSE(far.ok());
  EXPECT_EQ(far.error(),
            "reached end of stream before "
            "10000000000000000525047602552044202487044685811081591549158541155118024579889081"
            "95786371375080447864043704443832883878176942523235360430575644792184786706982848"
            "38720092657580373783023379478809005936895323497079994508111903896764088007465274"
            "2780142494579258788820056842838115669472196386865459400540160.000s");

  Result<AudioDecoder> image = AudioDecoder::open(fixture("image.png"));
  ASSERT_FALSE(image.ok());
  EXPECT_EQ(image.error(), "no audio stream in file");
}

TEST(StreamKinds, ReportsVideoAndAudio) {
  struct Case {
    const char* name;
    bool video;
    bool audio;
  };
  for (const Case& c : {Case{"h264_bframes.mp4", true, false}, Case{"tone.ogg", false, true},
                        Case{"cover.mp3", true, true}, Case{"image.webp", true, false}}) {
    Result<StreamKinds> kinds = probe_stream_kinds(fixture(c.name));
    ASSERT_TRUE(kinds.ok()) << c.name;
    EXPECT_EQ(kinds->has_video, c.video) << c.name;
    EXPECT_EQ(kinds->has_audio, c.audio) << c.name;
  }
  Result<StreamKinds> missing = probe_stream_kinds(fixture("missing.wav"));
  ASSERT_FALSE(missing.ok());
  // A missing file fails with the system's error text, not a message of the probe's own.
  EXPECT_EQ(missing.error(), "No such file or directory");
}

}  // namespace
}  // namespace velto::media
