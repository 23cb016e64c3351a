#pragma once
// Update packages for tests: gzip-compressed tar archives written with libarchive, so a test can
// also write entries that a well-behaved packer never would (names leaving the folder).

#include <string>
#include <vector>

namespace velto::testing {

struct PackageEntry {
  std::string name;
  std::string content;          // a file's bytes, or a link's target
  unsigned mode = 0644;         // a folder's: 0755 when 0, no access at all with kNoAccess
  bool symlink = false;
  bool directory = false;
};

// A folder's mode 0000 (a mode of 0 gives a folder the usual 0755).
inline constexpr unsigned kNoAccess = 010000;

std::string make_package(const std::vector<PackageEntry>& entries);

}  // namespace velto::testing
