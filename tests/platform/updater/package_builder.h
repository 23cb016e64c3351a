#pragma once
// Update packages for tests: gzip-compressed tar archives written with libarchive, so a test can
// also write entries that a well-behaved packer never would (names leaving the folder).

#include <string>
#include <vector>

namespace velto::testing {

struct PackageEntry {
  std::string name;
  std::string content;          // a file's bytes, or a link's target
  unsigned mode = 0644;
  bool symlink = false;
  bool directory = false;
};

std::string make_package(const std::vector<PackageEntry>& entries);

}  // namespace velto::testing
