/*
 * Makes an Ed25519 key pair with libsodium and writes its public key and its signatures as the
 * text files minisign reads, so tests can sign packages with a key whose secret they hold. make()
 * has to come first: it starts libsodium and fills the public key, the secret key that sign() uses
 * and a random eight-byte key id. Each file's base64 line holds a two-letter algorithm tag, then
 * the key id, then the raw key or signature. A signature file also carries a trusted comment,
 * covered by a second signature.
 */
#include "test_signer.h"

#include <sodium.h>

#include <vector>

namespace velto::testing {

std::string base64(std::string_view bytes) {
  // libsodium's encoded length leaves room for a trailing NUL, which the resize below trims; 3
  // input bytes give a length of 5 and 4 characters of text.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

TestKeyPair TestKeyPair::make() {
  // A negative result means libsodium could not start, and no key or random bytes may be made
  // without it.
  if (sodium_init() < 0) std::abort();
  TestKeyPair k;
  crypto_sign_keypair(k.public_key.data(), k.secret_key.data());
  randombytes_buf(k.key_id.data(), k.key_id.size());
  return k;
}

std::string TestKeyPair::public_key_file() const {
  // "Ed" tags a plain Ed25519 key: tag (2) + key id (8) + key (32) makes 42 bytes, which is 56
  // base64 characters.
  std::string raw = "Ed";
  raw.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
  raw.append(reinterpret_cast<const char*>(public_key.data()), public_key.size());
  return "untrusted comment: minisign public key of a test\n" + base64(raw) + "\n";
}

std::string TestKeyPair::public_key_base64() const { return base64(public_key_file()); }

std::string TestKeyPair::sign(std::string_view data, const std::string& trusted_comment, bool prehashed) const {
  std::vector<unsigned char> message(data.begin(), data.end());
  // In the prehashed form the message is the 64-byte BLAKE2b digest of `data`
  // (crypto_generichash_BYTES_MAX), and the tag below is "ED" instead of "Ed".
  if (prehashed) {
    message.assign(crypto_generichash_BYTES_MAX, 0);
    crypto_generichash(message.data(), message.size(), reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
  }
  std::array<unsigned char, 64> signature{};
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret_key.data());
  std::string raw = prehashed ? "ED" : "Ed";
  raw.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
  raw.append(reinterpret_cast<const char*>(signature.data()), signature.size());

  // The global signature covers the data signature followed by the trusted comment, so a comment
  // edited after signing fails while the data signature still holds.
  std::vector<unsigned char> global(signature.begin(), signature.end());
  global.insert(global.end(), trusted_comment.begin(), trusted_comment.end());
  std::array<unsigned char, 64> global_signature{};
  crypto_sign_detached(global_signature.data(), nullptr, global.data(), global.size(), secret_key.data());
  return "untrusted comment: signature from a test key\n" + base64(raw) + "\ntrusted comment: " + trusted_comment +
         "\n" +
         base64(std::string_view(reinterpret_cast<const char*>(global_signature.data()), global_signature.size())) +
         "\n";
}

}  // namespace velto::testing
