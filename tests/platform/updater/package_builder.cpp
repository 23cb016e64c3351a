/*
 * Writes entries into an in-memory gzip tar archive with libarchive: the append callback collects
 * each output chunk into the string that make_package returns.
 */
#include "package_builder.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>
#include <memory>

namespace velto::testing {

namespace {

la_ssize_t append(archive*, void* user, const void* buffer, std::size_t length) {
  // Returning the full length tells libarchive every byte was taken.
  static_cast<std::string*>(user)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}

}  // namespace

std::string make_package(const std::vector<PackageEntry>& entries) {
  std::string bytes;
  std::unique_ptr<archive, decltype(&archive_write_free)> out(archive_write_new(), archive_write_free);
  archive_write_add_filter_gzip(out.get());
  archive_write_set_format_pax_restricted(out.get());
  // A last-block size of 1 keeps the output from being padded to a full block.
  archive_write_set_bytes_in_last_block(out.get(), 1);
  if (archive_write_open(out.get(), &bytes, nullptr, append, nullptr) != ARCHIVE_OK) std::abort();
  for (const auto& e : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.name.c_str());
    if (e.symlink) {
      archive_entry_set_filetype(entry.get(), AE_IFLNK);
      archive_entry_set_symlink(entry.get(), e.content.c_str());
      archive_entry_set_perm(entry.get(), 0777);
    } else if (e.directory) {
      archive_entry_set_filetype(entry.get(), AE_IFDIR);
      // Masking lets kNoAccess through as a nonzero mode: 010000 & 07777 gives 0000, while 0 means
      // 0755.
      archive_entry_set_perm(entry.get(), e.mode != 0 ? e.mode & 07777 : 0755);
    } else {
      archive_entry_set_filetype(entry.get(), AE_IFREG);
      // A file's mode is used as given, with no default for 0.
      archive_entry_set_perm(entry.get(), e.mode);
      archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.content.size()));
    }
    archive_write_header(out.get(), entry.get());
    // Links and folders carry no data; only regular files write their bytes after the header.
    if (!e.symlink && !e.directory) archive_write_data(out.get(), e.content.data(), e.content.size());
  }
  archive_write_close(out.get());
  return bytes;
}

}  // namespace velto::testing
