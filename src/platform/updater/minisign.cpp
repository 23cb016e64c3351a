/*
 * Parses minisign public keys and signature files and verifies them with libsodium. Each input may
 * be the file itself or its base64 form: unwrap_base64 tells them apart by the expected first-line
 * prefix, and lines_of then splits the file into lines. The parsed structs hold raw bytes. verify
 * checks the key id, then the data signature (over a BLAKE2b digest when prehashed), then the
 * global signature over the signature bytes and the trusted comment. sodium_init runs once, on the
 * first parse or verify.
 */
#include "platform/updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace velto::updater {

namespace {

std::string_view trim(std::string_view s) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Splits on '\n' and drops a '\r' before it. Blank lines inside are kept but blank lines at the
// end are dropped, so "a\nb\n\n" gives two lines and empty text gives none.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
  return lines;
}

bool sodium_ready() {
  // A function-local static, so sodium_init runs once even with several threads, and its result is
  // reused by later calls.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// A text that is not itself in the file format is taken as its base64 form.
Result<std::string> unwrap_base64(std::string_view text, std::string_view first_line_prefix) {
  text = trim(text);
  if (text.starts_with(first_line_prefix)) return std::string(text);
  auto decoded = base64_decode(text);
  // The message is empty because both callers replace it: parse_signature with its own error,
  // parse_public_key by reading the text as a bare key line.
  if (!decoded || !trim(*decoded).starts_with(first_line_prefix)) return fail("");
  return decoded;
}

}  // namespace

Result<std::string> base64_decode(std::string_view text) {
  text = trim(text);
  // Padding is required, so the length must be a nonzero multiple of 4. The buffer takes 3 bytes
  // per 4 characters: a 56-character key line gives 42 bytes.
  if (text.empty() || text.size() % 4 != 0) return fail("not base64");
  std::vector<unsigned char> out(text.size() / 4 * 3);
  std::size_t written = 0;
  const char* end = nullptr;
  // With no ignore set, inner whitespace stops decoding early. The end-pointer check then refuses
  // it along with any other trailing characters.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &written, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return fail("not base64");
  }
  // Padding makes written smaller than the buffer: an 88-character global signature fills a
  // 66-byte buffer with 64 bytes.
  return std::string(reinterpret_cast<const char*>(out.data()), written);
}

std::string key_id_text(const std::array<std::uint8_t, 8>& key_id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  // Last byte first, two digits per byte, 16 characters in all.
  for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) {
    text += kHex[*it >> 4];
    text += kHex[*it & 0xF];
  }
  return text;
}

Result<MinisignPublicKey> parse_public_key(std::string_view text) {
  sodium_ready();
  const auto bad = [] { return fail("the update public key is not a minisign public key"); };
  std::string file;
  if (auto unwrapped = unwrap_base64(text, kUntrusted)) {
    file = std::move(*unwrapped);
  } else {
    file = std::string(trim(text));  // the bare key line
  }
  auto lines = lines_of(file);
  // The comment line is optional; exactly one line, the key line, must remain.
  if (!lines.empty() && lines.front().starts_with(kUntrusted)) lines.erase(lines.begin());
  if (lines.size() != 1) return bad();
  auto raw = base64_decode(lines.front());
  // The 42 bytes are the "Ed" algorithm tag, the 8-byte key id and the 32-byte key.
  if (!raw || raw->size() != 2 + 8 + 32 || raw->compare(0, 2, "Ed") != 0) return bad();
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<MinisignSignature> parse_signature(std::string_view text) {
  sodium_ready();
  const auto bad = [](const char* what) { return fail(std::string("the update's signature is malformed: ") + what); };
  auto file = unwrap_base64(text, kUntrusted);
  if (!file) return bad("not a minisign signature");
  const auto lines = lines_of(*file);
  // The lines are the untrusted comment, the signature, the trusted comment and the global
  // signature.
  if (lines.size() != 4) return bad("expected four lines");
  if (!lines[0].starts_with(kUntrusted)) return bad("no untrusted comment");
  auto raw = base64_decode(lines[1]);
  if (!raw || raw->size() != 2 + 8 + 64) return bad("signature line");
  MinisignSignature signature;
  // "ED" marks the prehashed form; any tag other than "Ed" or "ED" is refused.
  if (raw->compare(0, 2, "ED") == 0) {
    signature.prehashed = true;
  } else if (raw->compare(0, 2, "Ed") != 0) {
    return bad("unknown signature algorithm");
  }
  std::memcpy(signature.key_id.data(), raw->data() + 2, 8);
  std::memcpy(signature.signature.data(), raw->data() + 10, 64);
  if (!lines[2].starts_with(kTrusted)) return bad("no trusted comment");
  signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) return bad("global signature line");
  std::memcpy(signature.global_signature.data(), global->data(), 64);
  return signature;
}

namespace {

Result<void> same_key(const MinisignPublicKey& key, const MinisignSignature& signature) {
  if (!sodium_ready()) return fail("the signature library could not start");
  // The key ids are compared before any cryptography, so a key mismatch is reported with both ids
  // rather than as a failed signature.
  if (signature.key_id != key.key_id) {
    return fail("the update was signed with another key (key id " + key_id_text(signature.key_id) + ", expected " +
                key_id_text(key.key_id) + ")");
  }
  return {};
}

Result<void> global_signature_verifies(const MinisignPublicKey& key, const MinisignSignature& signature) {
  // The global message is the 64 signature bytes followed by the comment bytes; the data is not
  // part of it.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) !=
      0) {
    return fail("the trusted comment of the update's signature does not verify against the public key");
  }
  return {};
}

}  // namespace

Result<void> verify_trusted_comment(const MinisignPublicKey& key, const MinisignSignature& signature) {
  if (auto ok = same_key(key, signature); !ok) return ok;
  return global_signature_verifies(key, signature);
}

Result<void> verify(const MinisignPublicKey& key, const MinisignSignature& signature,
                    std::span<const std::uint8_t> data) {
  if (auto ok = same_key(key, signature); !ok) return ok;
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  std::span<const std::uint8_t> message = data;
  if (signature.prehashed) {
    // The 64-byte digest replaces the data as the signed message. digest outlives message, so the
    // span stays valid.
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    message = digest;
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(), key.key.data()) != 0) {
    return fail("the update's signature does not verify against the public key");
  }
  // The global signature is checked only after the data signature has passed.
  return global_signature_verifies(key, signature);
}

}  // namespace velto::updater
