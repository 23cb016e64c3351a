#pragma once
// Minisign signatures: public keys, signature files and their verification with libsodium.
// Both forms are accepted: the legacy one signs the bytes themselves ("Ed"), the pre-hashed one
// signs their BLAKE2b-512 digest ("ED"). The trusted comment is covered by the global signature,
// so a comment changed after signing is refused as well. Pure functions; any thread.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velto::updater {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers BLAKE2b-512 of the data
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without its "trusted comment: " prefix
  std::array<std::uint8_t, 64> global_signature{};
};

// The key as a minisign public-key file (comment line and key line), as the base64 of such a file,
// or as the bare key line.
Result<MinisignPublicKey> parse_public_key(std::string_view text);

// A minisign signature file, or the base64 of one.
Result<MinisignSignature> parse_signature(std::string_view text);

// The key id as minisign prints it: 16 upper-case hexadecimal digits, last byte first.
std::string key_id_text(const std::array<std::uint8_t, 8>& key_id);

// Verifies `signature` over `data` with `key`. The errors name what is wrong: another key,
// data that does not match, or a trusted comment that does not match.
Result<void> verify(const MinisignPublicKey& key, const MinisignSignature& signature,
                    std::span<const std::uint8_t> data);

// Verifies the trusted comment alone: the key id and the global signature, which covers the
// signature and the comment but not the data. Lets the comment be read before the data is there.
Result<void> verify_trusted_comment(const MinisignPublicKey& key, const MinisignSignature& signature);

// Base64 (standard alphabet, padding required); fails on anything else. Whitespace at the ends is
// ignored.
Result<std::string> base64_decode(std::string_view text);

}  // namespace velto::updater
