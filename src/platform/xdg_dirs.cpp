#include "platform/xdg_dirs.h"

#include <cstdlib>

namespace velto {

namespace {

Result<std::string> xdg_dir(const char* variable, const char* fallback_under_home) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return std::string(value);
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    return fail(std::string("cannot locate ") + variable + ": neither it nor HOME is an absolute path");
  }
  return std::string(home) + "/" + fallback_under_home;
}

}  // namespace

Result<std::string> xdg_data_home() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }
Result<std::string> xdg_config_home() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

}  // namespace velto
