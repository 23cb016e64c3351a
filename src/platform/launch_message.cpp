/*
 * Encodes and decodes the hand-over message. encode_launch checks the frame and byte caps before
 * writing anything. The receiver calls launch_body_size on the first 4 bytes to size its buffer,
 * then decode_launch_body on exactly that many bytes, which must hold the frame count and frames
 * with nothing left over.
 */
#include "platform/launch_message.h"

namespace velto {

namespace {

// Writes the low 32 bits, lowest byte first; callers pass values held under the caps, so no bits
// are lost.
void put_u32(std::vector<std::uint8_t>& out, std::size_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xffu));
  }
}

std::uint32_t get_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_launch(const Launch& launch) {
  // One frame per argument plus one for the working directory.
  const std::size_t frames = launch.args.size() + 1;
  if (frames > kMaxLaunchFrames) return fail("launch has too many arguments to hand over");
  // Example: directory "/h" and args {"v"} give 4 + (4 + 2) + (4 + 1) = 15 body bytes, a 19-byte
  // message.
  std::size_t body = 4;
  body += 4 + launch.working_directory.size();
  for (const auto& a : launch.args) body += 4 + a.size();
  // The extra 4 is the length prefix itself, so the cap covers the whole message.
  if (body + 4 > kMaxLaunchMessageBytes) return fail("launch is too large to hand over");

  std::vector<std::uint8_t> out;
  out.reserve(body + 4);
  put_u32(out, body);
  put_u32(out, frames);
  auto put_frame = [&out](const std::string& s) {
    put_u32(out, s.size());
    out.insert(out.end(), s.begin(), s.end());
  };
  put_frame(launch.working_directory);
  for (const auto& a : launch.args) put_frame(a);
  return out;
}

Result<std::size_t> launch_body_size(const std::uint8_t (&prefix)[4]) {
  const std::size_t size = get_u32(prefix);
  if (size + 4 > kMaxLaunchMessageBytes) return fail("hand-over message exceeds the size limit");
  // Four bytes is the least a body needs, to hold the frame count.
  if (size < 4) return fail("hand-over message is truncated");
  return size;
}

Result<Launch> decode_launch_body(const std::vector<std::uint8_t>& body) {
  if (body.size() < 4) return fail("hand-over message is truncated");
  const std::uint8_t* p = body.data();
  const std::uint8_t* end = p + body.size();
  const std::size_t frames = get_u32(p);
  p += 4;
  // At least one frame is needed, since frame 0 carries the working directory.
  if (frames == 0 || frames > kMaxLaunchFrames) return fail("hand-over message has a bad frame count");

  Launch launch;
  for (std::size_t i = 0; i < frames; ++i) {
    if (end - p < 4) return fail("hand-over message is truncated");
    const std::size_t len = get_u32(p);
    p += 4;
    // The remaining byte count is compared rather than advancing p first, so a huge len cannot
    // move the pointer past `end`.
    if (static_cast<std::size_t>(end - p) < len) return fail("hand-over message is truncated");
    std::string frame(reinterpret_cast<const char*>(p), len);
    p += len;
    if (i == 0) {
      launch.working_directory = std::move(frame);
    } else {
      launch.args.push_back(std::move(frame));
    }
  }
  if (p != end) return fail("hand-over message has trailing bytes");
  return launch;
}

}  // namespace velto
