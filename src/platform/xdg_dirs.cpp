#include "platform/xdg_dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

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
Result<std::string> xdg_cache_home() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

void settle_runtime_dir() {
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  if (value == nullptr) return;
  const std::string runtime = value;
  if (runtime.empty() || runtime.front() != '/') {
    ::unsetenv("XDG_RUNTIME_DIR");
    return;
  }
  for (std::size_t slash = runtime.find('/', 1);; slash = runtime.find('/', slash + 1)) {
    ::mkdir(runtime.substr(0, slash).c_str(), 0700);  // an existing folder stays as it is
    if (slash == std::string::npos) break;
  }
  // Usable when a folder can be made in it (a read-only mount, a file, a folder of another user
  // all fail here); the probe is removed at once.
  std::string probe = runtime + "/.velto-probe-XXXXXX";
  if (::mkdtemp(probe.data()) != nullptr) {
    ::rmdir(probe.c_str());
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace velto
