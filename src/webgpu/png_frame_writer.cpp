/*
 * Encodes a presented frame as PNG bytes and writes each frame to a numbered file. encode_png
 * copies every row behind a zero filter byte, swapping BGRA to RGBA, deflates the whole image with
 * zlib at level 6 into one IDAT chunk, and wraps it in the signature, IHDR and IEND.
 * PngFrameWriter reserves a number under its mutex, then encodes and writes outside it, so
 * concurrent calls write different files.
 */
#include "webgpu/png_frame_writer.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <fstream>

namespace velto::gpu {

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Big-endian, as PNG requires: 0x01020304 becomes the bytes 01 02 03 04.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::vector<std::uint8_t>& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  // The length excludes the type, but the CRC covers the type and data and not the length, so the
  // CRC starts here.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  put_u32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_png(const PresentedFrame& frame) {
  // Four bytes per pixel: width 100 gives 400, and with a stride of 512 each row's last 112 bytes
  // are padding and are skipped.
  const std::uint64_t row = std::uint64_t{frame.width} * 4;
  if (frame.width == 0 || frame.height == 0 || frame.stride < row ||
      frame.pixels.size() < std::uint64_t{frame.stride} * frame.height) {
    return fail("frame is empty or shorter than its size");
  }
  std::vector<std::uint8_t> raw;
  // Each row gains one filter byte: (400 + 1) × height for the example above.
  raw.reserve(static_cast<std::size_t>((row + 1) * frame.height));
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    raw.push_back(0);  // filter: none
    const std::uint8_t* src = frame.pixels.data() + std::uint64_t{y} * frame.stride;
    for (std::uint32_t x = 0; x < frame.width; ++x, src += 4) {
      if (frame.order == PixelOrder::Bgra8) {
        raw.insert(raw.end(), {src[2], src[1], src[0], src[3]});
      } else {
        raw.insert(raw.end(), src, src + 4);
      }
    }
  }
  // compressBound is the worst-case size; compress2 overwrites packed_size with the real length,
  // and the vector is then cut to it.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) {
    return fail("zlib could not compress the frame");
  }
  packed.resize(packed_size);

  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put_u32(header, frame.width);
  put_u32(header, frame.height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no filter set, no interlace
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  return png;
}

PngFrameWriter::PngFrameWriter(std::filesystem::path directory) : directory_(std::move(directory)) {}

void PngFrameWriter::present_frame(PresentedFrame frame) {
  std::uint64_t n = 0;
  {
    std::lock_guard lock(mutex_);
    // Reserved before encoding, so a frame that fails to encode or write still uses its number and
    // leaves a gap in the files.
    n = next_++;
  }
  auto png = encode_png(frame);
  const auto path = directory_ / ("frame-" + std::to_string(n) + ".png");
  if (!png) {
    std::fprintf(stderr, "frames: %s: %s\n", path.c_str(), png.error().c_str());
    return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  if (!out) std::fprintf(stderr, "frames: could not write %s\n", path.c_str());
}

std::uint64_t PngFrameWriter::written() const {
  std::lock_guard lock(mutex_);
  // next_ starts at 1, so this counts the numbers handed out, including frames whose encoding or
  // write failed.
  return next_ - 1;
}

}  // namespace velto::gpu
