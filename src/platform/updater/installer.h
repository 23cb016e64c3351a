#pragma once
// The Linux package on disk. An installed copy lives in a folder of its own beside a link
// `current` that names it:
//   <root>/current -> velto-0.1.0
//   <root>/velto-0.1.0/bin/velto ...
// Installing an update unpacks the package into a new sibling folder and then renames a fresh
// link over `current`, so the switch is atomic and the running program's files are never
// written. A failure at any step leaves `current` as it was.

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.h"
#include "platform/updater/self_check_run.h"

namespace velto::updater {

struct InstallLayout {
  std::filesystem::path root;            // holds `current` and the version folders
  std::filesystem::path program_folder;  // the running copy's folder
  std::filesystem::path executable;      // the running program, relative to its folder
};

// The layout around `executable` (a resolved path): the nearest folder above it that `current`
// beside it names. Fails for a copy that was not installed from a package (a build folder).
Result<InstallLayout> find_install_layout(const std::filesystem::path& executable);

struct InstallOptions {
  // What the unpacked files may take on disk, at most; never more than the free space either.
  std::uint64_t max_unpacked_bytes = std::uint64_t{2} << 30;
  SelfCheckOptions self_check;
};

// Unpacks the archive read from `archive_fd` (a compressed tar, already verified) into a new
// folder for `version` beside the running one, checks that it holds the program and that the
// program runs (started with the self-check argument, self_check.h, it exits with status 0), and
// switches `current` to it. Nothing is ever written outside the new folder: names leaving it,
// links leading out of it (followed through the links already unpacked) and writes through links
// are refused, and so is a package that unpacks to more than the options allow (before the disk
// fills). Installed modes keep no group or other write and no set-id or sticky bit. A refused
// update's folder is removed, read-only folders in it too; a removal that fails is named in the
// error. Returns the program's path through `current`, the one to restart.
Result<std::filesystem::path> install_package(const InstallLayout& layout, int archive_fd,
                                              const std::string& version, const InstallOptions& options = {});

}  // namespace velto::updater
