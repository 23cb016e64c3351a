// Files as cameras, phones, recorders and ffmpeg's transport streams write them: timestamps that
// start late (MPEG-TS near 1.4 s, files shifted by 1000 s), transport streams whose seeks land
// between key frames (one key frame in all, open GOPs), clips that dropped frames, 24000/1001 fps
// and a container that outlasts its last picture. At each timeline frame the picture must be the
// one a player shows then, with ffmpeg's decode of the file as the reference: the last picture
// whose time from the container's start is at or before the frame's time, taken up to half a
// timeline frame early. The sound must start with ffmpeg's first samples, after silence for a
// stream that starts late.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "device_reference.h"
#include "fixtures.h"
#include "rework/video/audio_decoder.h"
#include "rework/video/decoded_frame.h"
#include "rework/video/video_decoder.h"

namespace velto::media {
namespace {

using testing::DeviceFile;
using testing::fixture;
using testing::kDeviceFiles;
using testing::leading_numbers;
using testing::read_bytes;
using testing::Reference;

VideoDecoder open_or_die(const std::string& name) {
  Result<VideoDecoder> decoder = VideoDecoder::open(fixture(name));
  EXPECT_TRUE(decoder.ok()) << name << ": " << (decoder ? "" : decoder.error());
  return std::move(decoder).value();
}

// The pixels at timeline frame n as the engine asks for them: the file time turned into the
// decoder's index.
Result<std::vector<std::uint8_t>> pixels_at(VideoDecoder& decoder, std::int64_t n, double timeline_rate) {
  Result<FramePtr> frame = decoder.get_at(decoder.index_at(static_cast<double>(n) / timeline_rate));
  if (!frame) return std::move(frame).take_error();
  Result<DecodedFrame> converted = to_decoded_frame(**frame);
  if (!converted) return std::move(converted).take_error();
  return std::move(converted->pixels);
}

// Collects the timeline frames whose picture is not the reference's.
class Faults {
 public:
  Faults(const Reference& reference, double timeline_rate) : reference_(reference), rate_(timeline_rate) {}
  void check(std::int64_t n, const Result<std::vector<std::uint8_t>>& pixels) {
    const std::size_t want = reference_.shown_at_frame(n, rate_);
    std::ostringstream line;
    if (!pixels) {
      line << "frame " << n << ": " << pixels.error();
    } else if (*pixels != reference_.picture(want)) {
      line << "frame " << n << ": picture " << reference_.which(*pixels) << " instead of " << want;
    } else {
      return;
    }
    lines_.push_back(line.str());
  }
  std::string report() const {
    std::ostringstream out;
    out << lines_.size() << " wrong:";
    for (std::size_t i = 0; i < lines_.size() && i < 6; ++i) out << "\n  " << lines_[i];
    return out.str();
  }
  bool empty() const { return lines_.empty(); }

 private:
  const Reference& reference_;
  double rate_;
  std::vector<std::string> lines_;
};

TEST(DeviceFiles, EachTimelineFrameShowsThePictureAPlayerShows) {
  for (const DeviceFile& file : kDeviceFiles) {
    SCOPED_TRACE(file.name);
    const Reference reference(file.name);
    ASSERT_FALSE(reference.times.empty());
    VideoDecoder probe = open_or_die(file.name);
    // Up to 0.15 s past the last picture, but before the stream's end.
    std::int64_t frames = 0;
    while (static_cast<double>(frames) / file.timeline_rate < reference.times.back() + 0.15 &&
           static_cast<double>(frames) / file.timeline_rate < probe.end()) {
      ++frames;
    }
    ASSERT_GT(frames, 40);

    Faults fresh(reference, file.timeline_rate);
    for (std::int64_t n = 0; n < frames; ++n) {
      VideoDecoder decoder = open_or_die(file.name);
      fresh.check(n, pixels_at(decoder, n, file.timeline_rate));
    }
    EXPECT_TRUE(fresh.empty()) << "fresh seeks: " << fresh.report();

    Faults forward(reference, file.timeline_rate);
    VideoDecoder stepping = open_or_die(file.name);
    for (std::int64_t n = 0; n < frames; ++n) forward.check(n, pixels_at(stepping, n, file.timeline_rate));
    EXPECT_TRUE(forward.empty()) << "steps forward: " << forward.report();

    Faults backward(reference, file.timeline_rate);
    for (std::int64_t n = frames - 1; n >= 0; --n) backward.check(n, pixels_at(stepping, n, file.timeline_rate));
    EXPECT_TRUE(backward.empty()) << "steps back: " << backward.report();

    Faults random(reference, file.timeline_rate);
    VideoDecoder seeking = open_or_die(file.name);
    std::mt19937 draw(37);
    for (int i = 0; i < 40; ++i) {
      const auto n = static_cast<std::int64_t>(draw() % static_cast<std::uint32_t>(frames));
      random.check(n, pixels_at(seeking, n, file.timeline_rate));
    }
    EXPECT_TRUE(random.empty()) << "random seeks: " << random.report();

    // Playback with a frame cache that a warmer filled for the middle third, on a decoder of its
    // own: the player asks its decoder only for what the cache misses, so it jumps over the
    // cached frames and decodes on after them.
    std::map<std::int64_t, std::vector<std::uint8_t>> cache;
    VideoDecoder warmer = open_or_die(file.name);
    for (std::int64_t n = frames / 3; n < frames / 2; ++n) {
      const std::int64_t index = warmer.index_at(static_cast<double>(n) / file.timeline_rate);
      if (Result<std::vector<std::uint8_t>> pixels = pixels_at(warmer, n, file.timeline_rate)) {
        cache.emplace(index, std::move(*pixels));
      }
    }
    Faults cached(reference, file.timeline_rate);
    VideoDecoder playing = open_or_die(file.name);
    for (std::int64_t n = 0; n < frames; ++n) {
      const auto hit = cache.find(playing.index_at(static_cast<double>(n) / file.timeline_rate));
      if (hit != cache.end()) {
        cached.check(n, hit->second);
      } else {
        cached.check(n, pixels_at(playing, n, file.timeline_rate));
      }
    }
    EXPECT_TRUE(cached.empty()) << "playback with a frame cache: " << cached.report();
  }
}

// The sound as the audio pump reads it from the file's start: each request at the end of the
// frame before. Silence up to the stream's first sample, then ffmpeg's samples, none repeated.
TEST(DeviceFiles, SoundStartsWithTheFirstSamplesAfterSilenceBeforeThem) {
  for (const DeviceFile& file : kDeviceFiles) {
    const std::string name = file.name;
    const std::vector<std::uint8_t> bytes = read_bytes(fixture(name + ".f32"));
    if (bytes.empty()) continue;  // no sound
    SCOPED_TRACE(name);
    std::vector<float> reference(bytes.size() / sizeof(float));
    std::memcpy(reference.data(), bytes.data(), reference.size() * sizeof(float));
    const double start = leading_numbers(fixture(name + ".start")).at(0);
    const double sound_start = leading_numbers(fixture(name + ".astart")).at(0) - start;

    Result<AudioDecoder> opened = AudioDecoder::open(fixture(name));
    ASSERT_TRUE(opened.ok()) << opened.error();
    AudioDecoder decoder = std::move(*opened);
    std::vector<float> heard;
    int sample_rate = 0;
    double t = 0.0;
    while (heard.size() < 48000) {
      Result<FramePtr> frame = decoder.audio_frame_at(t);
      ASSERT_TRUE(frame.ok()) << frame.error();
      const AVFrame& f = **frame;
      ASSERT_EQ(f.ch_layout.nb_channels, 1);
      sample_rate = f.sample_rate;
      for (int i = 0; i < f.nb_samples; ++i) {
        switch (f.format) {
          case AV_SAMPLE_FMT_FLT:
          case AV_SAMPLE_FMT_FLTP: heard.push_back(reinterpret_cast<const float*>(f.data[0])[i]); break;
          case AV_SAMPLE_FMT_S16:
          case AV_SAMPLE_FMT_S16P:
            heard.push_back(static_cast<float>(reinterpret_cast<const std::int16_t*>(f.data[0])[i]) / 32768.0f);
            break;
          default: FAIL() << "sample format " << f.format;
        }
      }
      t += static_cast<double>(f.nb_samples) / f.sample_rate;
    }
    const auto silent = static_cast<std::size_t>(std::llround(std::max(sound_start, 0.0) * sample_rate));
    ASSERT_LT(silent + 24000, heard.size());
    ASSERT_LT(std::size_t{24000}, reference.size());
    for (std::size_t i = 0; i < silent; ++i) ASSERT_EQ(heard[i], 0.0f) << "sample " << i;
    const std::vector<float> first(heard.begin() + static_cast<std::ptrdiff_t>(silent),
                                   heard.begin() + static_cast<std::ptrdiff_t>(silent + 24000));
    EXPECT_TRUE(first == std::vector<float>(reference.begin(), reference.begin() + 24000))
        << "the sound after " << silent << " silent samples is not ffmpeg's";
  }
}

}  // namespace
}  // namespace velto::media
