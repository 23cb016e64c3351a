/*
 * Computes the sampled SHA-256 content hash with OpenSSL's EVP interface over a POSIX file
 * descriptor. Two RAII holders close the descriptor and free the digest context on every early
 * return. read_exactly loops over partial and interrupted reads. The digest is fed the size bytes,
 * the head chunk and, for large files, the tail chunk, then rendered as lowercase hex.
 */
#include "rework/import_paths/content_hash.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <vector>

namespace velto::media {
namespace {

// Owns one descriptor; a negative one, from a failed open, is never closed.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

struct DigestFreer {
  void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
};

// Reads exactly buffer.size() bytes; false when the file ends early or a read fails.
bool read_exactly(int fd, std::vector<std::uint8_t>& buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got = ::read(fd, buffer.data() + done, buffer.size() - done);
    // A read interrupted by a signal is retried; end of file (0) or any other error stops with
    // false.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

std::string content_hash(const std::filesystem::path& path, std::uint64_t size) {
  // Non-blocking, so that a path swapped for a FIFO since it was probed gives no hash instead of
  // waiting for a writer.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return {};
  std::unique_ptr<EVP_MD_CTX, DigestFreer> digest(EVP_MD_CTX_new());
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) return {};

  std::array<std::uint8_t, 8> size_bytes{};
  for (std::size_t i = 0; i < size_bytes.size(); ++i) {
    // Byte i holds bits 8i to 8i+7, so a size of 0x0102 gives 02 01 00 00 00 00 00 00,
    // little-endian.
    size_bytes[i] = static_cast<std::uint8_t>(size >> (8 * i));
  }
  // At most one chunk; for size 0 the buffer is empty and read_exactly succeeds without reading.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(size, kHashChunk)));
  if (!read_exactly(file.get(), buffer)) return {};
  EVP_DigestUpdate(digest.get(), size_bytes.data(), size_bytes.size());
  EVP_DigestUpdate(digest.get(), buffer.data(), buffer.size());
  // A 3 MiB file hashes bytes 0 to 1 MiB and 2 to 3 MiB; a 1.5 MiB or 2 MiB file hashes only its
  // first MiB.
  if (size > 2 * kHashChunk) {
    // Seeking to size minus one chunk makes the tail read end exactly at the reported size; a file
    // that is shorter now fails the read.
    if (::lseek(file.get(), static_cast<off_t>(size - kHashChunk), SEEK_SET) < 0) return {};
    buffer.resize(kHashChunk);
    if (!read_exactly(file.get(), buffer)) return {};
    EVP_DigestUpdate(digest.get(), buffer.data(), buffer.size());
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(digest.get(), out.data(), &length) != 1) return {};
  // Each byte gives two digits, high nibble first, so SHA-256's 32 bytes give 64 digits.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(std::size_t{length} * 2);
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(kHex[out[i] >> 4]);
    text.push_back(kHex[out[i] & 0x0F]);
  }
  return text;
}

}  // namespace velto::media
