#include "rework/thumbnail/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>

namespace velto::media {

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  // EVP_EncodeBlock takes an int length; feed whole groups of three bytes at a time.
  constexpr std::size_t kBlock = 3 * 1024 * 1024;
  std::string chunk;
  for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
    const std::size_t n = std::min(kBlock, bytes.size() - at);
    chunk.resize((n + 2) / 3 * 4 + 1);
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(chunk.data()),
                                        bytes.data() + at, static_cast<int>(n));
    out.append(chunk.data(), static_cast<std::size_t>(written));
  }
  return out;
}

}  // namespace velto::media
