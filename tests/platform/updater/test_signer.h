#pragma once
// A minisign key pair made by the test, and signatures in both forms, written with libsodium in
// the file formats that minisign itself reads and writes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velto::testing {

struct TestKeyPair {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
  std::array<std::uint8_t, 64> secret_key{};

  static TestKeyPair make();
  // The public-key file ("untrusted comment: ..." and the key line).
  std::string public_key_file() const;
  // Its base64 form, as the configuration holds it.
  std::string public_key_base64() const;
  // A signature file over `data`. `prehashed` selects the BLAKE2b form.
  std::string sign(std::string_view data, const std::string& trusted_comment, bool prehashed = true) const;
};

std::string base64(std::string_view bytes);

}  // namespace velto::testing
