/*
 * Checks the launch message codec. encode_launch writes a four-byte length prefix followed by a
 * body, launch_body_size reads that prefix, and decode_launch_body must rebuild the directory and
 * arguments byte for byte. Oversized, overcounted or malformed input is refused at each step.
 */
#include <gtest/gtest.h>

#include "platform/launch_message.h"

namespace velto {
namespace {

// Splits the encoded bytes as a reader would: the prefix must account for every remaining byte,
// and only the body goes to the decoder.
Result<Launch> round_trip(const Launch& launch) {
  auto bytes = encode_launch(launch);
  if (!bytes) return std::move(bytes).take_error();
  std::uint8_t prefix[4] = {(*bytes)[0], (*bytes)[1], (*bytes)[2], (*bytes)[3]};
  auto size = launch_body_size(prefix);
  if (!size) return std::move(size).take_error();
  EXPECT_EQ(*size + 4, bytes->size());
  return decode_launch_body(std::vector<std::uint8_t>(bytes->begin() + 4, bytes->end()));
}

TEST(LaunchMessage, RoundTripKeepsEveryArgumentWhole) {
  // The cases cover empty strings, an embedded newline and NUL, bytes that are not UTF-8, and no
  // arguments at all. The explicit length keeps the NUL inside the string.
  const Launch cases[] = {
      {"/home/u", {"/usr/bin/velto"}},
      {"/home/u", {"/usr/bin/velto", "velto://auth-callback?token=x"}},
      {"/tmp/a|b", {"/usr/bin/velto", "a|b", "c"}},  // a separator inside an argument stays inside
      {"", {"", "", "with\nnewline", std::string("nul\0inside", 10)}},
      {"/home/ü", {"/opt/vélto", "\xff\xfe not utf-8"}},
      {"/", {}},
  };
  for (const auto& launch : cases) {
    auto back = round_trip(launch);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, launch);
  }
}

TEST(LaunchMessage, RefusesOversizedAndMalformedMessages) {
  // A single argument of kMaxLaunchMessageBytes makes the message too big, and so does a list of
  // kMaxLaunchFrames arguments.
  Launch huge{"/", {"/usr/bin/velto", std::string(kMaxLaunchMessageBytes, 'x')}};
  EXPECT_FALSE(encode_launch(huge));
  Launch many{"/", std::vector<std::string>(kMaxLaunchFrames, "a")};
  EXPECT_FALSE(encode_launch(many));

  // A prefix over the size cap and one too small to hold a body are both refused before any body
  // is read.
  const std::uint8_t over_cap[4] = {0xff, 0xff, 0xff, 0x7f};
  EXPECT_FALSE(launch_body_size(over_cap));
  const std::uint8_t too_small[4] = {2, 0, 0, 0};
  EXPECT_FALSE(launch_body_size(too_small));

  using Bytes = std::vector<std::uint8_t>;
  // The decoder must check the counts and lengths it reads against the bytes actually present,
  // since each of these bodies is refused.
  const Bytes bodies[] = {
      {},                                // nothing
      {0, 0, 0, 0},                      // zero frames
      {1, 0, 0, 0},                      // a frame announced, none there
      {1, 0, 0, 0, 5, 0, 0, 0, 'a'},     // frame shorter than its length
      {1, 0, 0, 0, 1, 0, 0, 0, 'a', 'b'},  // trailing byte
      {0xff, 0xff, 0, 0},                // frame count over the cap
  };
  // Printing the size tells the cases apart on failure.
  for (const auto& body : bodies) EXPECT_FALSE(decode_launch_body(body)) << body.size();
}

}  // namespace
}  // namespace velto
