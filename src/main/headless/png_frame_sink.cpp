/*
 * Encodes frames as PNG files and writes them into a folder. encode_png flattens the pixels into
 * rows with a filter byte and wraps them in a zlib stream of uncompressed deflate blocks. It then
 * packs that stream into IHDR, IDAT and IEND chunks, each followed by its CRC. present_frame
 * numbers each frame, encodes it, writes it under a temporary name and renames it into place. The
 * first write failure sets a shared flag, and frames entering after that return at once.
 */
#include "main/headless/png_frame_sink.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

namespace velto::headless {

namespace {

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  // The table is built once, on first use, from the constant below; each entry is the CRC of one
  // byte value after eight shift steps.
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Big-endian, as PNG fields are: 0x0102 becomes 00 00 01 02.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::vector<std::uint8_t>& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the four type bytes and the data but not the length field, which is why start
  // is taken after the first put32.
  put32(out, crc32(out.data() + start, out.size() - start));
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Writes `bytes` to a new file at `path`; the error is the system's text.
Result<void> write_whole(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return fail(std::strerror(errno));
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() || std::fflush(file.get()) != 0) {
    return fail(std::strerror(errno));
  }
  // release() hands the file to fclose here so that its result can be checked; on the early
  // returns above, FileCloser closes it instead.
  if (std::fclose(file.release()) != 0) return fail(std::strerror(errno));
  return {};
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_png(const PresentedFrame& frame) {
  const std::uint64_t row_bytes = std::uint64_t{frame.width} * 4;
  // Rejects an empty frame, a stride shorter than one row of 4-byte pixels, or too few pixel
  // bytes. For example, width 3 needs a stride of at least 12, and height 2 then needs 2 × stride
  // bytes.
  if (frame.width == 0 || frame.height == 0 || frame.stride < row_bytes ||
      frame.pixels.size() < std::uint64_t{frame.stride} * frame.height) {
    return fail("frame size does not match its pixels");
  }

  // Filter byte 0 before each row; RGBA order.
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>((row_bytes + 1) * frame.height));
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    raw.push_back(0);
    const std::uint8_t* row = frame.pixels.data() + std::size_t{frame.stride} * y;
    for (std::uint32_t x = 0; x < frame.width; ++x) {
      const std::uint8_t* px = row + std::size_t{x} * 4;
      // BGRA input is turned into RGBA by swapping bytes 0 and 2; any other order is copied as is.
      if (frame.order == PixelOrder::Bgra8) {
        raw.insert(raw.end(), {px[2], px[1], px[0], px[3]});
      } else {
        raw.insert(raw.end(), px, px + 4);
      }
    }
  }

  // zlib stream of stored deflate blocks.
  std::vector<std::uint8_t> z{0x78, 0x01};
  // a and b are running sums over raw that form the stream's trailing checksum, stored big-endian
  // after the last block as (b << 16) | a.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521u;
    b = (b + a) % 65521u;
  }
  std::size_t pos = 0;
  // A block holds at most 65535 bytes, the most a 16-bit LEN allows. For example, 100000 raw bytes
  // give blocks of 65535 and 34465, and only the second is marked last. raw is never empty here,
  // so at least one block is written.
  do {
    const std::size_t len = std::min<std::size_t>(65535, raw.size() - pos);
    const bool last = pos + len == raw.size();
    z.push_back(last ? 1 : 0);
    const auto len16 = static_cast<std::uint16_t>(len);
    // After the last-block flag byte come LEN and its one's complement, both little-endian.
    const auto nlen16 = static_cast<std::uint16_t>(~len16);
    z.insert(z.end(), {static_cast<std::uint8_t>(len16 & 0xFF), static_cast<std::uint8_t>(len16 >> 8),
                       static_cast<std::uint8_t>(nlen16 & 0xFF), static_cast<std::uint8_t>(nlen16 >> 8)});
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
             raw.begin() + static_cast<std::ptrdiff_t>(pos + len));
    pos += len;
  } while (pos < raw.size());
  put32(z, (b << 16) | a);

  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put32(header, frame.width);
  put32(header, frame.height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no filter choice, no interlace
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

void PngFrameSink::present_frame(PresentedFrame frame) {
  if (failed_.load(std::memory_order_acquire)) return;
  // The number is taken before encoding, so a frame that fails to encode leaves its number without
  // a file and does not set failed_.
  const std::uint64_t n = ++count_;
  const auto path = dir_ / ("frame-" + std::to_string(n) + ".png");
  auto png = encode_png(frame);
  if (!png) {
    std::fprintf(stderr, "velto-headless: frame %llu not written: %s\n",
                 static_cast<unsigned long long>(n), png.error().c_str());
    return;
  }
  // Written under another name (one a reader looking for frame-<n>.png passes over) and renamed into
  // place whole: a reader never finds a frame half written.
  const auto part = dir_ / (".frame-" + std::to_string(n) + ".png.part");
  Result<void> written = write_whole(part, *png);
  // The rename runs only after a whole successful write; a failing rename turns written into an
  // error with the system's text.
  if (written && std::rename(part.c_str(), path.c_str()) != 0) written = fail(std::strerror(errno));
  if (written) return;
  std::error_code ignored;
  std::filesystem::remove(part, ignored);
  // Said once: the frames after it would fail alike (a full disk, a folder that cannot be written).
  if (!failed_.exchange(true, std::memory_order_acq_rel)) {
    std::fprintf(stderr, "velto-headless: cannot write %s: %s\n", path.c_str(), written.error().c_str());
  }
}

}  // namespace velto::headless
