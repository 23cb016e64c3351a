/*
 * Registers the running program as the handler for URL schemes in the user's desktop settings, and
 * finds the program's own path. register_url_schemes writes a desktop entry under
 * data_home/applications, copies the program's icons, then names that entry the default for each
 * scheme in config_home/mimeapps.list. Each key file is read, edited key by key and written back
 * atomically. current_executable_path reads /proc/self/exe, and ordinary_executable_path removes
 * the mark the kernel adds when that file was replaced.
 */
#include "platform/url_scheme_registration.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/key_file_text.h"

namespace velto {

namespace {

constexpr const char* kEntryGroup = "Desktop Entry";
constexpr const char* kDefaultsGroup = "Default Applications";

Result<void> update_key_file(const std::string& path,
                             const std::vector<std::pair<std::string, std::string>>& entries,
                             const char* group) {
  auto existing = read_text_file(path);
  if (!existing) return std::move(existing).take_error();
  // A read that succeeds with no text starts from empty text, so the group and keys are written
  // fresh.
  std::string text = existing->value_or("");
  for (const auto& [key, value] : entries) text = set_key_file_value(text, group, key, value);
  return write_file_atomically(path, text);
}

// The hicolor set of an installed program folder (<folder>/bin/<program>, the icons in
// <folder>/share/icons/hicolor/<n>x<n>/apps/<identifier>.png) copied into the user's icon theme
// folder, where launchers and task switchers look the entry's icon name up. Cosmetic: a size that
// cannot be copied is left out, and a program not run from such a folder has none to copy.
void install_icons(const UrlSchemeRegistration& r) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // For /opt/app/bin/app this is /opt/app/share/icons/hicolor, and each size folder in it, such as
  // 48x48, is tried in turn.
  const fs::path theme = fs::path(r.executable).parent_path().parent_path() / "share/icons/hicolor";
  const std::string file_name = r.identifier + ".png";
  // Iteration stops at the first directory error, so a missing theme folder ends it before any
  // copy.
  for (fs::directory_iterator it(theme, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path icon = it->path() / "apps" / file_name;
    auto bytes = read_text_file(icon.string());
    // A size folder without this icon is skipped, and a failed copy is ignored.
    if (!bytes || !bytes->has_value()) continue;
    (void)write_file_atomically(r.data_home + "/icons/hicolor/" + it->path().filename().string() + "/apps/" + file_name,
                                **bytes);
  }
}

}  // namespace

Result<void> register_url_schemes(const UrlSchemeRegistration& r) {
  // A launcher runs the Exec line from its own working folder, so only an absolute path reliably
  // names this program.
  if (r.executable.empty() || r.executable.front() != '/') {
    return fail("cannot register the URL scheme: the program path is not absolute: " + r.executable);
  }
  const std::string desktop_id = r.identifier + ".desktop";
  std::string mime_types;
  // Each scheme becomes one MIME type ending in a semicolon: schemes {"app", "app-dev"} give
  // x-scheme-handler/app;x-scheme-handler/app-dev;.
  for (const auto& scheme : r.schemes) mime_types += "x-scheme-handler/" + scheme + ";";

  // In Exec, %u is the desktop-entry field code the launcher replaces with the single URL being
  // opened.
  auto entry = update_key_file(r.data_home + "/applications/" + desktop_id,
                               {{"Type", "Application"},
                                {"Name", r.product_name},
                                {"Exec", desktop_exec_program(r.executable) + " %u"},
                                {"MimeType", mime_types},
                                {"Icon", r.identifier},
                                {"NoDisplay", "true"},
                                {"Terminal", "false"}},
                               kEntryGroup);
  // The defaults are written only after the entry was, so mimeapps.list is not pointed at an entry
  // that failed to write; icons cannot fail the registration.
  if (!entry) return entry;
  install_icons(r);

  std::vector<std::pair<std::string, std::string>> defaults;
  for (const auto& scheme : r.schemes) defaults.emplace_back("x-scheme-handler/" + scheme, desktop_id);
  return update_key_file(r.config_home + "/mimeapps.list", defaults, kDefaultsGroup);
}

Result<std::string> current_executable_path() {
  std::string buffer(4096, '\0');
  // readlink adds no terminator, and a result that fills the whole buffer may have been cut short,
  // so that case is refused.
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n < 0) return fail(std::string("cannot resolve the program path: ") + std::strerror(errno));
  if (static_cast<std::size_t>(n) >= buffer.size()) return fail("cannot resolve the program path: too long");
  buffer.resize(static_cast<std::size_t>(n));
  return ordinary_executable_path(std::move(buffer));
}

std::string ordinary_executable_path(std::string link_text) {
  constexpr std::string_view kDeletedMark = " (deleted)";
  // Linux appends ` (deleted)` to this link's text when the running file was unlinked or replaced
  // since it started.
  if (!link_text.ends_with(kDeletedMark)) return link_text;
  struct stat st{};
  // Checked first so that a path whose real name ends in that text is kept whole.
  if (::lstat(link_text.c_str(), &st) == 0) return link_text;  // a file really has that name
  link_text.resize(link_text.size() - kDeletedMark.size());
  return link_text;
}

}  // namespace velto
