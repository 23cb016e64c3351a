#pragma once
// Registers the program as the current user's handler of its URL schemes: a desktop entry
// <data home>/applications/<identifier>.desktop naming the schemes, and the default-handler line of
// each scheme in <config home>/mimeapps.list. Only our own keys change; every other line stays.
// Each file is replaced atomically. Any thread (it touches only the files).

#include <string>
#include <vector>

#include "base/result.h"

namespace velto {

struct UrlSchemeRegistration {
  std::vector<std::string> schemes;
  std::string identifier;
  std::string product_name;
  std::string executable;   // absolute path of the program
  std::string data_home;    // XDG data home
  std::string config_home;  // XDG config home
};

// The first error ends the registration; the files written before it stay.
Result<void> register_url_schemes(const UrlSchemeRegistration& registration);

// The running program's absolute path, from /proc/self/exe.
Result<std::string> current_executable_path();

}  // namespace velto
