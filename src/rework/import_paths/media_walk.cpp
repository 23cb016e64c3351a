#include "rework/import_paths/media_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "rework/import_paths/media_names.h"

namespace velto::media {
namespace {

namespace fs = std::filesystem;

struct FolderId {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderId&) const = default;
};

// A path holding U+0000 names no file: the system would read it only up to that character.
bool stat_path(const fs::path& path, struct stat& info) {
  return path.native().find('\0') == std::string::npos && ::stat(path.c_str(), &info) == 0;
}

// The path for a line of text: U+0000, which would end the line's C string, shows as "\0".
std::string printable(const fs::path& path) {
  std::string text;
  for (const char c : path.native()) {
    if (c == '\0') {
      text += "\\0";
    } else {
      text += c;
    }
  }
  return text;
}

void walk(const fs::path& path, std::vector<Candidate>& out, std::vector<FolderId>& ancestors) {
  struct stat info {};
  if (!stat_path(path, info)) {
    std::fprintf(stderr, "import_paths: cannot stat %s\n", printable(path).c_str());
    return;
  }
  if (S_ISDIR(info.st_mode)) {
    const FolderId id{info.st_dev, info.st_ino};
    if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end()) {
      std::fprintf(stderr, "import_paths: skipping %s: it leads back into a folder being walked\n",
                   path.c_str());
      return;
    }
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) {
      std::fprintf(stderr, "import_paths: cannot read directory %s\n", path.c_str());
      return;
    }
    std::vector<fs::path> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      entries.push_back(it->path());
    }
    // Entries share their folder, so comparing names byte by byte orders them by code point.
    std::stable_sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
      return a.filename().native() < b.filename().native();
    });
    ancestors.push_back(id);
    for (const fs::path& entry : entries) walk(entry, out, ancestors);
    ancestors.pop_back();
    return;
  }
  const std::string name = path.filename().native();
  const std::optional<std::string_view> extension = file_extension(name);
  if (!extension) return;
  if (const std::optional<model::MediaType> kind = media_type_for_extension(*extension)) {
    out.push_back(Candidate{path, *kind});
  }
}

}  // namespace

void import_path(const fs::path& path, std::vector<Candidate>& out) {
  std::vector<FolderId> ancestors;
  walk(path, out, ancestors);
}

std::vector<Candidate> import_paths_all(const std::vector<std::string>& paths) {
  std::vector<Candidate> out;
  for (const std::string& text : paths) import_path(fs::path(text), out);
  return out;
}

}  // namespace velto::media
