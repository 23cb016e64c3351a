// The device path: a Vulkan device (software Vulkan stands in for a real GPU) is the process's
// hardware device. FFmpeg has no Vulkan decoder here, so every stream is one the device does not
// decode: frames must still match the oracle, decoded on the threads of a plain software decoder,
// and the outcome line appears once per process.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fixtures.h"
#include "frame_pixels.h"
#include "rework/video/decoded_frame.h"
#include "rework/video/hw_device.h"
#include "rework/video/video_decoder.h"

namespace velto::media {
namespace {

using testing::fixture;
using testing::oracle_frame;
using testing::rgba;

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(HardwareDevice, OneOutcomeLinePerProcessAndFramesStillMatch) {
  ASSERT_TRUE(choose_hw_device_type(AV_HWDEVICE_TYPE_VULKAN));
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    Result<VideoDecoder> decoder = VideoDecoder::open(fixture("h264_bframes.mp4"));
    ASSERT_TRUE(decoder.ok());
    Result<FramePtr> frame = decoder->get_at(12);
    ASSERT_TRUE(frame.ok()) << frame.error();
    Result<DecodedFrame> rgba = to_decoded_frame(**frame);
    ASSERT_TRUE(rgba.ok());
    EXPECT_EQ(rgba->pixels, testing::oracle_frame("h264_bframes.mp4", 160, 120, 12));
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::size_t ready = count(err, "hardware decode: AV_HWDEVICE_TYPE_VULKAN device ready\n");
  const std::size_t unavailable =
      count(err, "hardware decode unavailable (AV_HWDEVICE_TYPE_VULKAN device creation failed: ");
  EXPECT_EQ(ready + unavailable, 1u) << err;
  EXPECT_EQ(ready != 0, shared_hw_device() != nullptr);
  EXPECT_FALSE(choose_hw_device_type(AV_HWDEVICE_TYPE_VAAPI)) << "too late once attempted";
}

// Makes the Vulkan device the process's device (each test runs in a process of its own). Empty when
// it opens; else why not (the device's diagnostic line).
std::string vulkan_device_failure() {
  choose_hw_device_type(AV_HWDEVICE_TYPE_VULKAN);
  if (hw_device_type() != AV_HWDEVICE_TYPE_VULKAN) return "another device type was chosen first";
  ::testing::internal::CaptureStderr();
  const bool open = shared_hw_device() != nullptr;
  const std::string lines = ::testing::internal::GetCapturedStderr();
  if (open) return "";
  return lines.empty() ? "the device did not open" : lines;
}

// .ci/run sets VELTO_REQUIRE_VULKAN_DEVICE=1: CI's machine has software Vulkan (scripts/setup
// installs it), so there the device must open and a failure to open it fails the suite.
bool device_required() {
  const char* required = std::getenv("VELTO_REQUIRE_VULKAN_DEVICE");
  return required != nullptr && std::string(required) != "" && std::string(required) != "0";
}

// A stream the device cannot decode, whether its codec has no decoder on the device (never offered
// it) or the device refuses it once decoding starts (offered it anyway, so it comes out in
// software from a decoder opened for the device), must decode like a plain software decoder: the
// same threads and the same pictures, also across seeks.
TEST(HardwareDevice, StreamsTheDeviceCannotDecodeRunOnTheSoftwareDecodersThreads) {
  if (const std::string failure = vulkan_device_failure(); !failure.empty()) {
    // A skip counts as a pass: where the device is required, its failure to open fails the suite.
    if (device_required()) {
      FAIL() << "no Vulkan device opened, and VELTO_REQUIRE_VULKAN_DEVICE is set: " << failure;
    }
    GTEST_SKIP() << "no Vulkan device on this machine: " << failure;
  }
  struct Case {
    const char* name;
    std::int64_t frames;
  };
  const Case cases[] = {{"h264_bframes.mp4", 75}, {"vp9.webm", 50}, {"av1.webm", 50}, {"hevc_open_gop.mp4", 65}};
  for (const Case& c : cases) {
    Result<VideoDecoder> plain = VideoDecoder::open(fixture(c.name), 0, DeviceOffer::Never);
    ASSERT_TRUE(plain.ok()) << plain.error();
    const AVCodecContext& software = plain->codec_context();
    ASSERT_GT(software.thread_count, 1);
    for (DeviceOffer offer : {DeviceOffer::WhenConfigured, DeviceOffer::Always}) {
      const bool refused = offer == DeviceOffer::Always;
      SCOPED_TRACE(std::string(c.name) + (refused ? ", refused when decoding starts" : ", no decoder on the device"));
      Result<VideoDecoder> opened = VideoDecoder::open(fixture(c.name), 0, offer);
      ASSERT_TRUE(opened.ok()) << opened.error();
      VideoDecoder& decoder = *opened;
      EXPECT_EQ(decoder.codec_context().hw_device_ctx != nullptr, refused);
      for (std::int64_t index = 0; index < c.frames; ++index) {
        ASSERT_EQ(rgba(decoder.get_at(index)), oracle_frame(c.name, 160, 120, index)) << "frame " << index;
      }
      for (std::int64_t index : {12, 13, 3, 40, 41}) {
        EXPECT_EQ(rgba(decoder.get_at(index)), oracle_frame(c.name, 160, 120, index)) << "frame " << index;
      }
      const AVCodecContext& used = decoder.codec_context();
      EXPECT_EQ(used.hw_device_ctx, nullptr);
      EXPECT_EQ(used.thread_count, software.thread_count);
      EXPECT_EQ(used.thread_type, software.thread_type);
      EXPECT_EQ(used.active_thread_type, software.active_thread_type);
    }
  }
}

}  // namespace
}  // namespace velto::media
