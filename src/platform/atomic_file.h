#pragma once
// Small text files replaced whole: written to a temporary file beside the target, flushed, then
// renamed over it, so a reader sees the old or the new content, never a mix. Any thread.

#include <optional>
#include <string>

#include "base/result.h"

namespace velto {

// The file's content; nullopt when it does not exist; an error when it exists but cannot be read.
Result<std::optional<std::string>> read_text_file(const std::string& path);

// Creates missing parent folders (mode 0755) and replaces `path` with `content` (mode 0644). When
// `path` is a symbolic link to an existing file, that file is replaced and the link stays (a
// user's mimeapps.list is often a link into a folder of dotfiles).
Result<void> write_file_atomically(const std::string& path, const std::string& content);

}  // namespace velto
