#pragma once
// Opens URLs in the user's default application, only inside the configured scope ("mailto:*",
// "tel:*", "http://*", "https://*"). The launcher is a seam so tests never start a browser.

#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

namespace velto {

// True when `url` parses as an absolute URL and its serialisation matches one of `scope`.
bool opener_scope_allows(const std::string& url, const std::vector<std::string>& scope);

class Opener {
 public:
  using Launcher = std::function<Result<void>(const std::string& url)>;

  // `launcher` defaults to the desktop's default handler (GIO); call from the main thread then.
  explicit Opener(std::vector<std::string> scope, Launcher launcher = {});

  // Fails with "not allowed to open url {}" outside the scope, or with the launcher's error.
  Result<void> open_url(const std::string& url) const;

 private:
  std::vector<std::string> scope_;
  Launcher launcher_;
};

}  // namespace velto
