#include "platform/updater/installer.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "platform/unique_fd.h"
#include "platform/updater/folder_removal.h"
#include "platform/updater/self_check_run.h"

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

// Where `path` leads, relative to `root`, when taken from the folder `from` (relative to root and
// itself free of links) and every link already under root is followed as the system would
// follow it. Names that do not exist yet are taken as they are. Nothing when the way leaves root
// at any point, meets an absolute link target, or follows more than 40 links.
std::optional<fs::path> resolve_inside(const fs::path& root, const fs::path& from, const fs::path& path) {
  if (path.is_absolute()) return std::nullopt;
  std::vector<fs::path> inside;  // the folders walked so far, none of them a link
  for (const auto& part : from) inside.push_back(part);
  std::deque<fs::path> ahead(path.begin(), path.end());
  int links = 0;
  while (!ahead.empty()) {
    const fs::path part = std::move(ahead.front());
    ahead.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (inside.empty()) return std::nullopt;
      inside.pop_back();
      continue;
    }
    fs::path here = root;
    for (const auto& p : inside) here /= p;
    here /= part;
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(here, ec))) {
      inside.push_back(part);
      continue;
    }
    const fs::path target = fs::read_symlink(here, ec);
    if (ec || target.empty() || target.is_absolute() || ++links > 40) return std::nullopt;
    ahead.insert(ahead.begin(), target.begin(), target.end());
  }
  fs::path resolved;
  for (const auto& p : inside) resolved /= p;
  return resolved;
}

// How much the unpacked files may take: the fixed bound, and never more than the free space.
Result<std::uint64_t> unpack_budget(const fs::path& folder, std::uint64_t bound) {
  struct statvfs disk{};
  if (::statvfs(folder.c_str(), &disk) != 0) return fail("cannot read the free space of " + folder.string() + ": " + errno_text());
  const std::uint64_t free_bytes = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
  return std::min(bound, free_bytes);
}

// The room an entry takes on disk, counted in whole blocks and at least one.
std::uint64_t disk_room(std::int64_t size) {
  constexpr std::uint64_t kBlock = 4096;
  const std::uint64_t bytes = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  return std::max<std::uint64_t>(1, (bytes + kBlock - 1) / kBlock) * kBlock;
}

Result<void> unpack(int archive_fd, const fs::path& destination, std::uint64_t max_unpacked_bytes) {
  auto budget = unpack_budget(destination, max_unpacked_bytes);
  if (!budget) return std::move(budget).take_error();
  std::uint64_t unpacked = 0;
  if (::lseek(archive_fd, 0, SEEK_SET) < 0) return fail("cannot read the update package: " + errno_text());
  std::unique_ptr<archive, ArchiveReadFree> in(archive_read_new());
  std::unique_ptr<archive, ArchiveWriteFree> out(archive_write_disk_new());
  if (!in || !out) return fail("cannot unpack the update package: out of memory");
  archive_read_support_filter_all(in.get());
  archive_read_support_format_tar(in.get());
  archive_read_support_format_gnutar(in.get());
  // Entry names and link targets are checked below to stay inside the package, and the library
  // itself refuses ".." in a name and any write through a link. Names reach it already joined to
  // `destination`, which is free of links (the caller passes its canonical form, so that a root
  // under links of the system, /opt -> /data/opt, still unpacks); absolute names in the package
  // are refused here before joining, as the library's check for them would refuse every name.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS);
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
    // Where the entry lands once the links already unpacked are followed; the library refuses to
    // write through them anyway, but a link's own target is checked from there.
    const std::optional<fs::path> parent = resolve_inside(destination, {}, name->parent_path());
    if (!parent) return fail("the update package holds a name outside its folder: " + name->string());
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (target == nullptr || target[0] == '\0' || !resolve_inside(destination, *parent, target)) {
        return fail("the update package holds a link that leaves its folder: " + name->string());
      }
    }
    // Refused by what the entry says it holds, before a byte of it is written.
    const std::uint64_t room = disk_room(type == AE_IFREG ? archive_entry_size(entry) : 0);
    if (room > *budget - unpacked) {
      return fail(*budget < max_unpacked_bytes
                      ? "the update package unpacks to more than the " + std::to_string(*budget) + " bytes free in " +
                            destination.parent_path().string()
                      : "the update package unpacks to more than its limit of " + std::to_string(max_unpacked_bytes) +
                            " bytes");
    }
    unpacked += room;
    archive_entry_set_pathname(entry, (destination / *name).c_str());
    // Ownership stays with the user who runs the program; no one else may write the program, and
    // no set-user-id, set-group-id or sticky bit is kept.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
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
  // A link checked when it was unpacked can be turned outward by a later one that its target
  // passes through (`b -> c/../d`, then `c -> .`): every link is checked once more on the whole.
  std::error_code ec;
  for (fs::recursive_directory_iterator it(destination, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    const fs::path name = it->path().lexically_relative(destination);
    const fs::path target = fs::read_symlink(it->path(), ec);
    if (ec || !resolve_inside(destination, name.parent_path(), target)) {
      return fail("the update package holds a link that leaves its folder: " + name.string());
    }
  }
  if (ec) return fail("cannot read the unpacked update: " + ec.message());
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

namespace {

// The steps of install_package after the folder was made; `folder` follows the folder when it is
// renamed, so that a failure can remove it wherever it is.
Result<fs::path> install_into(const InstallLayout& layout, int archive_fd, const std::string& version,
                              const InstallOptions& options, fs::path& folder) {
  std::error_code ec;
  const fs::path unpack_folder = fs::canonical(folder, ec);
  if (ec) return fail("cannot make a folder for the update in " + layout.root.string() + ": " + ec.message());
  if (auto ok = unpack(archive_fd, unpack_folder, options.max_unpacked_bytes); !ok) return std::move(ok).take_error();
  ::chmod(folder.c_str(), 0755);

  const fs::path program = folder / layout.executable;
  struct stat st{};
  if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0) {
    return fail("the update package holds no program at " + layout.executable.string());
  }
  if (auto ok = run_self_check(program, options.self_check); !ok) return std::move(ok).take_error();

  // Its final name: velto-<version>, or with a number behind it when a copy of that version is
  // already there (the running one, or one left by an earlier attempt).
  fs::path final_folder;
  for (int n = 0; n < 100 && final_folder.empty(); ++n) {
    const fs::path candidate = layout.root / ("velto-" + version + (n == 0 ? "" : "." + std::to_string(n)));
    if (::rename(folder.c_str(), candidate.c_str()) == 0) {
      final_folder = candidate;
    } else if (errno != EEXIST && errno != ENOTEMPTY) {
      return fail("cannot move the update into place: " + errno_text());
    }
  }
  if (final_folder.empty()) return fail("cannot find a free folder name for the update in " + layout.root.string());
  folder = final_folder;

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
  (void)sync_folder(layout.root);
  return layout.root / kCurrent / layout.executable;
}

}  // namespace

Result<fs::path> install_package(const InstallLayout& layout, int archive_fd, const std::string& version,
                                 const InstallOptions& options) {
  // The version was parsed by the caller, so it holds only letters, digits, '.' and '-'.
  std::string pattern = (layout.root / (".velto-" + version + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return fail("cannot make a folder for the update in " + layout.root.string() + ": " + errno_text());
  }
  fs::path folder(pattern);
  auto installed = install_into(layout, archive_fd, version, options, folder);
  if (installed) return installed;
  // Nothing of a refused update stays; a folder that cannot go is named with the refusal.
  if (auto removed = remove_folder_tree(folder); !removed) {
    return fail(installed.error() + "; its unpacked files stay behind: " + removed.error());
  }
  return installed;
}

}  // namespace velto::updater
