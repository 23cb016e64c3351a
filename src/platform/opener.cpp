/*
 * Checks a URL against glob patterns and hands its serialised form to a launcher, which is the
 * desktop's default handler unless another is given. The URL is parsed once for the scope check
 * and again for the launcher, so the launched text is the same text that was matched.
 */
#include "platform/opener.h"

#include <gio/gio.h>

#include "platform/url_text.h"

namespace velto {

namespace {

Result<void> launch_default(const std::string& url) {
  GError* error = nullptr;
  // The GError is read only when the launch fails; a failure that sets none still gives a text.
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string message = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return fail("failed to open url: " + message);
  }
  return {};
}

}  // namespace

bool opener_scope_allows(const std::string& url, const std::vector<std::string>& scope) {
  auto parsed = parse_absolute_url(url);
  if (!parsed) return false;
  for (const auto& pattern : scope) {
    if (glob_matches(pattern, parsed->serialized)) return true;
  }
  return false;
}

Opener::Opener(std::vector<std::string> scope, Launcher launcher)
    : scope_(std::move(scope)), launcher_(launcher ? std::move(launcher) : Launcher(launch_default)) {}

Result<void> Opener::open_url(const std::string& url) const {
  if (!opener_scope_allows(url, scope_)) return fail("not allowed to open url " + url);
  // The scope check above returns false for any URL that does not parse, so this parse is taken to
  // succeed.
  auto parsed = parse_absolute_url(url);
  return launcher_(parsed->serialized);
}

}  // namespace velto
