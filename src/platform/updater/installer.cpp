#include "platform/updater/installer.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

#include "platform/unique_fd.h"

namespace velto::updater {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCurrent = "current";

struct ArchiveReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct ArchiveWriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};

std::string errno_text() { return std::strerror(errno); }

// A folder removed with its contents unless released: the half-unpacked update on failure.
class FolderGuard {
 public:
  explicit FolderGuard(fs::path path) : path_(std::move(path)) {}
  ~FolderGuard() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  FolderGuard(const FolderGuard&) = delete;
  FolderGuard& operator=(const FolderGuard&) = delete;
  const fs::path& path() const { return path_; }
  void moved_to(fs::path path) { path_ = std::move(path); }
  void release() { path_.clear(); }

 private:
  fs::path path_;
};

// An entry's name inside the package, made relative and checked: no absolute names and no "..".
Result<fs::path> entry_name(const char* raw) {
  if (raw == nullptr) return fail("an entry of the update package has no name");
  fs::path name(raw);
  if (name.is_absolute()) return fail(std::string("the update package holds an absolute name: ") + raw);
  fs::path clean;
  for (const auto& part : name) {
    if (part == "..") return fail(std::string("the update package holds a name outside its folder: ") + raw);
    if (part == "." || part.empty()) continue;
    clean /= part;
  }
  return clean;
}

Result<void> unpack(int archive_fd, const fs::path& destination) {
  if (::lseek(archive_fd, 0, SEEK_SET) < 0) return fail("cannot read the update package: " + errno_text());
  std::unique_ptr<archive, ArchiveReadFree> in(archive_read_new());
  std::unique_ptr<archive, ArchiveWriteFree> out(archive_write_disk_new());
  if (!in || !out) return fail("cannot unpack the update package: out of memory");
  archive_read_support_filter_all(in.get());
  archive_read_support_format_tar(in.get());
  archive_read_support_format_gnutar(in.get());
  // Entry names and link targets are checked below to stay inside the package, so writing
  // through a link of the package stays inside as well; the destination itself may lie under
  // links of the system (/opt -> /data/opt).
  archive_write_disk_set_options(out.get(),
                                 ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  const auto archive_error = [](archive* a) {
    const char* text = archive_error_string(a);
    return fail(std::string("cannot unpack the update package: ") + (text ? text : "unknown error"));
  };
  if (archive_read_open_fd(in.get(), archive_fd, 64 * 1024) != ARCHIVE_OK) return archive_error(in.get());
  archive_entry* entry = nullptr;
  for (;;) {
    const int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return archive_error(in.get());
    auto name = entry_name(archive_entry_pathname(entry));
    if (!name) return std::move(name).take_error();
    if (name->empty()) continue;  // the package's top folder itself
    const auto type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
      return fail("the update package holds an entry that is not a file, folder or link: " + name->string());
    }
    if (archive_entry_hardlink(entry) != nullptr) {
      return fail("the update package holds a hard link: " + name->string());
    }
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (target == nullptr || fs::path(target).is_absolute()) {
        return fail("the update package holds a link that leaves its folder: " + name->string());
      }
      // A relative target must stay inside the package.
      fs::path resolved = name->parent_path();
      for (const auto& part : fs::path(target)) {
        if (part == "..") {
          if (resolved.empty()) return fail("the update package holds a link that leaves its folder: " + name->string());
          resolved = resolved.parent_path();
        } else if (part != "." && !part.empty()) {
          resolved /= part;
        }
      }
    }
    archive_entry_set_pathname(entry, (destination / *name).c_str());
    // Ownership stays with the user who runs the program; modes lose set-id bits.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) return archive_error(out.get());
    if (type == AE_IFREG) {
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      for (;;) {
        const int rb = archive_read_data_block(in.get(), &block, &size, &offset);
        if (rb == ARCHIVE_EOF) break;
        if (rb != ARCHIVE_OK) return archive_error(in.get());
        if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK) return archive_error(out.get());
      }
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) return archive_error(out.get());
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK) return archive_error(out.get());
  return {};
}

Result<void> sync_folder(const fs::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid() || ::fsync(fd.get()) != 0) return fail("cannot sync " + folder.string() + ": " + errno_text());
  return {};
}

}  // namespace

Result<InstallLayout> find_install_layout(const fs::path& executable) {
  std::error_code ec;
  fs::path folder = executable.parent_path();
  for (int depth = 0; depth < 4 && folder.has_relative_path(); ++depth, folder = folder.parent_path()) {
    const fs::path link = folder.parent_path() / kCurrent;
    if (!fs::is_symlink(fs::symlink_status(link, ec))) continue;
    const fs::path named = fs::canonical(link, ec);
    if (ec || named != fs::canonical(folder, ec) || ec) continue;
    return InstallLayout{folder.parent_path(), folder, executable.lexically_relative(folder)};
  }
  return fail("this copy of the program was not installed from a package (no `current` link names the folder of " +
              executable.string() + ")");
}

Result<fs::path> install_package(const InstallLayout& layout, int archive_fd, const std::string& version) {
  // The version was parsed by the caller, so it holds only letters, digits, '.' and '-'.
  std::string pattern = (layout.root / (".velto-" + version + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return fail("cannot make a folder for the update in " + layout.root.string() + ": " + errno_text());
  }
  FolderGuard unpacked{fs::path(pattern)};
  if (auto ok = unpack(archive_fd, unpacked.path()); !ok) return std::move(ok).take_error();
  ::chmod(unpacked.path().c_str(), 0755);

  const fs::path program = unpacked.path() / layout.executable;
  struct stat st{};
  if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0) {
    return fail("the update package holds no program at " + layout.executable.string());
  }

  // Its final name: velto-<version>, or with a number behind it when a copy of that version is
  // already there (the running one, or one left by an earlier attempt).
  fs::path folder;
  for (int n = 0; n < 100 && folder.empty(); ++n) {
    const fs::path candidate = layout.root / ("velto-" + version + (n == 0 ? "" : "." + std::to_string(n)));
    if (::rename(unpacked.path().c_str(), candidate.c_str()) == 0) {
      folder = candidate;
    } else if (errno != EEXIST && errno != ENOTEMPTY) {
      return fail("cannot move the update into place: " + errno_text());
    }
  }
  if (folder.empty()) return fail("cannot find a free folder name for the update in " + layout.root.string());
  unpacked.moved_to(folder);

  // The switch: a new link under a private name, renamed over `current` in one step.
  std::string link_pattern = (layout.root / ".current-XXXXXX").string();
  UniqueFd placeholder(::mkstemp(link_pattern.data()));
  if (!placeholder.valid()) return fail("cannot switch to the update: " + errno_text());
  placeholder.reset();
  ::unlink(link_pattern.c_str());
  if (::symlink(folder.filename().c_str(), link_pattern.c_str()) != 0) {
    return fail("cannot switch to the update: " + errno_text());
  }
  if (auto ok = sync_folder(folder); !ok) {
    ::unlink(link_pattern.c_str());
    return std::move(ok).take_error();
  }
  if (::rename(link_pattern.c_str(), (layout.root / kCurrent).c_str()) != 0) {
    const std::string why = errno_text();
    ::unlink(link_pattern.c_str());
    return fail("cannot switch to the update: " + why);
  }
  unpacked.release();
  (void)sync_folder(layout.root);
  return layout.root / kCurrent / layout.executable;
}

}  // namespace velto::updater
