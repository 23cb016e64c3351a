#pragma once
// Removal of a folder that an update package wrote: its folders may have been unpacked read-only
// (0555, even 0000), which would keep their contents from being removed, so each folder is made
// writable by its owner before its contents go. Links are removed, never followed.

#include <filesystem>

#include "base/result.h"

namespace velto::updater {

// Removes `folder` with everything in it; a missing folder is no error. Fails with a text that
// names what could not be removed and why.
Result<void> remove_folder_tree(const std::filesystem::path& folder);

}  // namespace velto::updater
