/*
 * Removes a folder tree depth first, using lstat so that a link is unlinked as one entry and never
 * followed. A folder without full owner access is given read, write and search first, then
 * emptied, then removed.
 */
#include "platform/updater/folder_removal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace velto::updater {

namespace fs = std::filesystem;

namespace {

Result<void> remove_entry(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) {
    // A missing entry counts as removed, the top folder included.
    if (errno == ENOENT) return {};
    return fail("cannot remove " + path.string() + ": " + std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) {
    // Owner's read, write and search first: without them the folder cannot be listed or emptied.
    if ((st.st_mode & S_IRWXU) != S_IRWXU && ::chmod(path.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) {
      return fail("cannot remove " + path.string() + ": " + std::strerror(errno));
    }
    std::error_code ec;
    std::vector<fs::path> children;
    // Every child is listed before any is removed, so the iteration never runs over a folder that
    // is being changed.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
    if (ec) return fail("cannot remove " + path.string() + ": " + ec.message());
    for (const auto& child : children) {
      // Stops at the first failure; entries removed before it stay removed.
      if (auto removed = remove_entry(child); !removed) return removed;
    }
    if (::rmdir(path.c_str()) != 0) return fail("cannot remove " + path.string() + ": " + std::strerror(errno));
    return {};
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return fail("cannot remove " + path.string() + ": " + std::strerror(errno));
  }
  return {};
}

}  // namespace

Result<void> remove_folder_tree(const fs::path& folder) { return remove_entry(folder); }

}  // namespace velto::updater
