// The single-instance hand-over message as the running instance reads it from its socket: the
// 4-byte length prefix, then the body. A message that decodes encodes back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/launch_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::uint8_t prefix[4];
  std::memcpy(prefix, data, 4);
  auto body_size = velto::launch_body_size(prefix);
  if (!body_size) return 0;
  if (*body_size > velto::kMaxLaunchMessageBytes) std::abort();
  // The reader takes exactly the announced body; short input stands for a peer that hung up.
  const std::size_t available = size - 4;
  std::vector<std::uint8_t> body(data + 4, data + 4 + (available < *body_size ? available : *body_size));
  auto launch = velto::decode_launch_body(body);
  if (!launch) return 0;
  auto encoded = velto::encode_launch(*launch);
  if (!encoded) std::abort();  // what was accepted must fit the caps again
  auto again = velto::decode_launch_body(std::vector<std::uint8_t>(encoded->begin() + 4, encoded->end()));
  if (!again || !(*again == *launch)) std::abort();
  return 0;
}
