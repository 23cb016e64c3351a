/*
 * Checks content_hash, the hex SHA-256 of a message built from the file: its size as eight
 * little-endian bytes, then its first chunk, then its last chunk only when the file is longer than
 * two chunks. Unreadable or short files give empty text. The helpers build that message by hand so
 * the digests can be compared.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>

#include "rework/import_paths/content_hash.h"
#include "temp_dir.h"

namespace velto::media {
namespace {

using testing::TempDir;

std::string bytes_of(std::size_t size, unsigned seed) {
  std::string out(size, '\0');
  // Bytes stay below 251 and vary with the seed; seed 7 starts 7, 38, 69.
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 31 + seed) % 251);
  return out;
}

// SHA-256 of an explicitly assembled message, as hex.
std::string sha256_hex(const std::string& message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(message.data(), message.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  // Two hex digits plus snprintf's terminating NUL.
  char two[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

std::string size_field(std::uint64_t size) {
  std::string out(8, '\0');
  // Little-endian: byte i holds bits 8i to 8i+7, so 100 becomes 64 followed by seven zero bytes.
  for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(size >> (8 * i));
  return out;
}

TEST(ContentHash, KnownDigests) {
  TempDir dir;
  std::string hundred(100, '\0');
  for (std::size_t i = 0; i < 100; ++i) hundred[i] = static_cast<char>(i % 251);
  // 64 00 00 00 00 00 00 00 followed by the 100 bytes.
  EXPECT_EQ(content_hash(dir.write("hundred", hundred), 100),
            "7b8ca8743e5237991821a89ebea5e9fd22c711277134e37f4514842d514af7c9");
  EXPECT_EQ(content_hash(dir.write("empty"), 0),
            "af5570f5a1810b7af78caf4bc70a660f0df51e42baf91d4de5b2328de0e83dfc");
}

TEST(ContentHash, SamplesHeadAndTailAroundTwoMiB) {
  TempDir dir;
  const std::uint64_t mib = kHashChunk;
  struct Case {
    std::uint64_t size;
    bool tail;
  };
  for (const Case& c : {Case{mib + mib / 2, false}, Case{2 * mib, false}, Case{2 * mib + 1, true},
                        Case{3 * mib, true}}) {
    SCOPED_TRACE(c.size);
    const std::string content = bytes_of(c.size, 7);
    std::string message = size_field(c.size) + content.substr(0, mib);
    // At exactly two chunks no tail is added, so that file's second chunk goes unhashed; at two
    // chunks plus one byte the tail starts at byte chunk+1.
    if (c.tail) message += content.substr(c.size - mib);
    EXPECT_EQ(content_hash(dir.write("f", content), c.size), sha256_hex(message));
  }
  // The middle of a large file is not hashed.
  std::string a = bytes_of(3 * mib, 1);
  std::string b = a;
  // Offset 1.5 chunks lies outside both the head [0, chunk) and the tail [2 chunks, 3 chunks).
  b[static_cast<std::size_t>(mib + mib / 2)] ^= 0x55;
  EXPECT_EQ(content_hash(dir.write("a", a), 3 * mib), content_hash(dir.write("b", b), 3 * mib));
}

TEST(ContentHash, UnreadableOrShortFilesGiveEmptyText) {
  TempDir dir;
  EXPECT_EQ(content_hash(dir.path() / "missing", 10), "");
  // The file ends before the size it was said to have.
  EXPECT_EQ(content_hash(dir.write("short", "abc"), 10), "");
  // A folder cannot be read as a file.
  EXPECT_EQ(content_hash(dir.path(), 10), "");
}

}  // namespace
}  // namespace velto::media
