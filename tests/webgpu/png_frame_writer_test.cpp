// PNG frames of the headless host: written as frame-<n>.png from 1, in RGBA whatever the order.

#include "webgpu/png_frame_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>

namespace velto::gpu {
namespace {

// Reads a big-endian 32-bit value, the byte order PNG uses for chunk lengths and header fields;
// bytes must hold at + 4 entries.
std::uint32_t read_u32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

// Inflates the one IDAT chunk of a PNG made by encode_png.
std::vector<std::uint8_t> image_data(const std::vector<std::uint8_t>& png) {
  // Skips the 8-byte PNG signature. Each chunk is a 4-byte length, a 4-byte type, the data and a
  // 4-byte CRC, which is why the step is 12 + length.
  std::size_t at = 8;
  while (at + 8 <= png.size()) {
    const std::uint32_t length = read_u32(png, at);
    if (std::string(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8) == "IDAT") {
      // A 64 KiB buffer is ample for these tiny images; uncompress shrinks size to the bytes it
      // wrote.
      std::vector<std::uint8_t> raw(1 << 16);
      uLongf size = raw.size();
      EXPECT_EQ(uncompress(raw.data(), &size, png.data() + at + 8, length), Z_OK);
      raw.resize(size);
      return raw;
    }
    at += 12 + length;
  }
  ADD_FAILURE() << "no IDAT chunk";
  return {};
}

TEST(EncodePng, ReordersBgraAndDropsRowPadding) {
  PresentedFrame frame;
  frame.width = 2;
  frame.height = 2;
  // Stride 12 is two 4-byte pixels plus 4 padding bytes, filled with 9s below, which must not
  // reach the PNG.
  frame.stride = 12;  // one padding pixel a row
  frame.order = PixelOrder::Bgra8;
  frame.pixels = {3, 2, 1, 255, 6, 5, 4, 255, 9, 9, 9, 9,  //
                  30, 20, 10, 128, 60, 50, 40, 0, 9, 9, 9, 9};
  auto png = encode_png(frame);
  ASSERT_TRUE(png.ok());
  EXPECT_EQ(read_u32(*png, 16), 2U);  // IHDR width
  EXPECT_EQ(read_u32(*png, 20), 2U);  // IHDR height
  // Each row begins with filter byte 0, followed by R, G, B, A; for example, BGRA 3, 2, 1, 255
  // becomes 1, 2, 3, 255.
  const std::vector<std::uint8_t> want = {0, 1, 2, 3, 255, 4, 5, 6, 255, 0, 10, 20, 30, 128, 40, 50, 60, 0};
  EXPECT_EQ(image_data(*png), want);
}

TEST(EncodePng, RejectsFramesShorterThanTheirSize) {
  PresentedFrame frame;
  frame.width = 4;
  frame.height = 4;
  frame.stride = 16;
  // One byte short of 4 rows × stride 16.
  frame.pixels.resize(63);
  EXPECT_FALSE(encode_png(frame).ok());
  frame.width = 0;
  EXPECT_FALSE(encode_png(frame).ok());
}

TEST(PngFrameWriter, NumbersFramesFromOne) {
  // mkdtemp rewrites the XXXXXX in place, so pattern then names the created directory.
  std::string pattern = (std::filesystem::temp_directory_path() / "velto-frames-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  PngFrameWriter writer(dir);
  for (int i = 0; i < 2; ++i) {
    PresentedFrame frame{1, 1, 4, PixelOrder::Rgba8, {1, 2, 3, 4}};
    writer.present_frame(std::move(frame));
  }
  EXPECT_EQ(writer.written(), 2U);
  EXPECT_TRUE(std::filesystem::exists(dir / "frame-1.png"));
  EXPECT_TRUE(std::filesystem::exists(dir / "frame-2.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "frame-0.png"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velto::gpu
