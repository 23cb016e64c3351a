#pragma once
// Registers the program as the current user's handler of its URL schemes: a desktop entry
// <data home>/applications/<identifier>.desktop naming the schemes, and the default-handler line of
// each scheme in <config home>/mimeapps.list. Only our own keys change; every other line stays.
// The entry names the program's icon by the identifier; when the program runs from an installed
// folder (<folder>/bin/<program>) that carries the hicolor icon set in <folder>/share/icons, the
// set is copied into <data home>/icons/hicolor so that the name resolves (best effort: an icon
// that cannot be copied does not fail the registration).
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

// The running program's absolute path, from /proc/self/exe, in its ordinary form (see below).
Result<std::string> current_executable_path();

// The kernel marks the link of a program whose file was replaced or removed while it runs (a
// package upgrade, an installed update) with " (deleted)". The program's path is the name without
// that mark, unless a file of the marked name itself exists. Touches the file system (a stat).
std::string ordinary_executable_path(std::string link_text);

}  // namespace velto
