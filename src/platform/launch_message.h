#pragma once
// The hand-over message from a second launch to the running instance: its working directory and
// its arguments (program path first), each as a length-prefixed frame, so no separator character
// inside an argument can split or join arguments. Pure functions; any thread.
//
// Layout (all integers little-endian u32): total byte count of what follows, frame count, then
// per frame its byte count and bytes. Frame 0 is the working directory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace velto {

struct Launch {
  std::string working_directory;
  std::vector<std::string> args;  // program path first
  bool operator==(const Launch&) const = default;
};

// Upper bound of a whole message, header included; larger messages are refused on both sides.
inline constexpr std::size_t kMaxLaunchMessageBytes = 1u << 20;
inline constexpr std::size_t kMaxLaunchFrames = 4096;

// Fails when the launch does not fit the caps.
Result<std::vector<std::uint8_t>> encode_launch(const Launch& launch);

// Reads the 4-byte length prefix; fails when it exceeds the cap.
Result<std::size_t> launch_body_size(const std::uint8_t (&prefix)[4]);

// Decodes the body that follows the length prefix. Fails on truncation, trailing bytes, a frame
// count of 0 or above the cap. Bytes are kept as sent (the receiver deals with the encoding).
Result<Launch> decode_launch_body(const std::vector<std::uint8_t>& body);

}  // namespace velto
