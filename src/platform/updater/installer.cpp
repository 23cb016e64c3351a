#include "platform/updater/installer.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"
#include "platform/updater/self_check.h"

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

Result<void> unpack(int archive_fd, const fs::path& destination) {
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

// Starts the unpacked program with the self-check argument and waits for it: it must exit with
// status 0 within the limit, or the package is no program this system can run (another
// architecture, a missing library, a broken file).
Result<void> self_check(const fs::path& program) {
  constexpr auto kLimit = std::chrono::seconds(60);
  const auto refused = [](const std::string& why) {
    return fail("the update's program does not run on this system: " + why);
  };
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return refused("cannot start it: out of memory");
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string argument(kSelfCheckArgument);
  std::string path = program.string();
  std::vector<char*> argv{path.data(), argument.data(), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return refused(std::string("cannot start it: ") + std::strerror(spawned));

  const auto until = std::chrono::steady_clock::now() + kLimit;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return refused(std::string("cannot wait for it: ") + errno_text());
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return refused("its self-check did not end within 60 s");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFSIGNALED(status)) return refused("its self-check ended by signal " + std::to_string(WTERMSIG(status)));
  return refused("its self-check exited with status " + std::to_string(WEXITSTATUS(status)));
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
  std::error_code ec;
  const fs::path unpack_folder = fs::canonical(unpacked.path(), ec);
  if (ec) return fail("cannot make a folder for the update in " + layout.root.string() + ": " + ec.message());
  if (auto ok = unpack(archive_fd, unpack_folder); !ok) return std::move(ok).take_error();
  ::chmod(unpacked.path().c_str(), 0755);

  const fs::path program = unpacked.path() / layout.executable;
  struct stat st{};
  if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0) {
    return fail("the update package holds no program at " + layout.executable.string());
  }
  if (auto ok = self_check(program); !ok) return std::move(ok).take_error();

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
