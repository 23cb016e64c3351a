#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks): 4 * ceil(n / 3) characters.

#include <cstdint>
#include <span>
#include <string>

namespace velto::media {

std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace velto::media
