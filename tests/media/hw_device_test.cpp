// The device path: a Vulkan device (software Vulkan stands in for a real GPU) is attached to every
// decoder when it opens. FFmpeg offers no Vulkan decode here, so the decoders pick a software
// format; frames must still match the oracle, and the outcome line appears once per process.
#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "rework/video/decoded_frame.h"
#include "rework/video/hw_device.h"
#include "rework/video/video_decoder.h"

namespace velto::media {
namespace {

using testing::fixture;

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

}  // namespace
}  // namespace velto::media
