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

}  // namespace velto
