/*
 * Hashes a shader's text with OpenSSL's SHA-256 and spells the 32-byte digest in hexadecimal.
 */
#include "rework/node_graph_codegen/shader_digest.h"

#include <openssl/sha.h>

#include <array>

namespace velto::node_graph_codegen {

std::string shader_digest(std::string_view wgsl) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(wgsl.data()), wgsl.size(), digest.data());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(digest.size() * 2);
  for (unsigned char byte : digest) {
    // High nibble first: the byte 0xA5 gives "a5".
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0F];
  }
  return hex;
}

}  // namespace velto::node_graph_codegen
