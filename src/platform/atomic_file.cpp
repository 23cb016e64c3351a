/*
 * Reads whole text files and replaces them by writing a sibling temporary file, flushing it and
 * renaming it over the target. A target that is a symbolic link is resolved first, so the link
 * itself survives. Helpers create missing parent folders and turn errno into message text.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/unique_fd.h"

namespace velto {

namespace {

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// Creates each ancestor in turn, and the search starts at index 1 so an absolute path's root is
// skipped: "/a/b/f.txt" makes "/a" and then "/a/b". A folder that already exists is no error.
Result<void> make_parents(const std::string& path) {
  for (std::size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    const std::string dir = path.substr(0, pos);
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return fail(errno_text("cannot create " + dir));
  }
  return {};
}

// The file a symbolic link leads to, when it leads to one; else `path` itself, which the rename
// then replaces (a dangling link included).
std::string link_target(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target(resolved);
  std::free(resolved);
  return target;
}

}  // namespace

Result<std::optional<std::string>> read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return fail(errno_text("cannot read " + path));
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return fail("cannot read " + path);
  return std::optional<std::string>(buffer.str());
}

Result<void> write_file_atomically(const std::string& link_or_path, const std::string& content) {
  const std::string path = link_target(link_or_path);
  if (auto made = make_parents(path); !made) return made;
  // mkostemp replaces the six X's in place, so temp then names the created file. It sits in the
  // target's own folder, which keeps the rename within one file system.
  std::string temp = path + ".XXXXXX";
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return fail(errno_text("cannot create a temporary file for " + path));
  auto discard = [&temp](std::string message) {
    ::unlink(temp.c_str());
    return fail(std::move(message));
  };
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t n = ::write(fd.get(), data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return discard(errno_text("cannot write " + temp));
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // mkostemp creates the file with mode 0600, hence the fchmod; the fsync puts the bytes on disk
  // before the rename makes them visible under the real name.
  if (::fchmod(fd.get(), 0644) != 0 || ::fsync(fd.get()) != 0) return discard(errno_text("cannot write " + temp));
  fd.reset();
  if (::rename(temp.c_str(), path.c_str()) != 0) return discard(errno_text("cannot replace " + path));
  return {};
}

}  // namespace velto
