#pragma once
// The content hash that recognises a file seen before: SHA-256 over the file's size (8 bytes,
// unsigned, little-endian), its first MiB (or all of it when smaller), and its last MiB when the
// file is larger than 2 MiB. Bytes between are not hashed, so at most 2 MiB of any file is read.

#include <cstdint>
#include <filesystem>
#include <string>

namespace velto::media {

inline constexpr std::uint64_t kHashChunk = 1'048'576;

// 64 lowercase hexadecimal digits, or the empty text when the file cannot be opened, read or
// positioned, or ends before `size` says. `size` is the size the file system reports.
// Blocks; any thread.
std::string content_hash(const std::filesystem::path& path, std::uint64_t size);

}  // namespace velto::media
