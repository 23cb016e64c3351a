#pragma once
// The XDG base folders of the current user. A variable that is unset, empty or not an absolute path
// is ignored, as the base-directory rules say, and the default under $HOME is used. Any thread.

#include <string>

#include "base/result.h"

namespace velto {

// $XDG_DATA_HOME or $HOME/.local/share.
Result<std::string> xdg_data_home();
// $XDG_CONFIG_HOME or $HOME/.config.
Result<std::string> xdg_config_home();
// $XDG_CACHE_HOME or $HOME/.cache.
Result<std::string> xdg_cache_home();

// Settles $XDG_RUNTIME_DIR for the whole process before the toolkit starts: a missing one is made
// (0700, parents too, as GLib makes it), and one that is still not a folder this user can write
// is unset, so that the toolkit, the web view and the single-instance folder all go on as when it
// is unset (the web view's sandbox fails on an unusable one). Changes the environment: call it
// before other threads look at it.
void settle_runtime_dir();

}  // namespace velto
