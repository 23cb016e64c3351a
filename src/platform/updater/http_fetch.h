#pragma once
// HTTP GET with libcurl under the updater's rules: https only (plain http only to a loopback
// address, and only when the caller allows it for tests), redirects only to https, a cap on the
// body's size, bounded connect and stall times. Blocking; call from a worker thread.

#include <cstddef>
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velto::updater {

struct UrlPolicy {
  bool allow_loopback_http = false;  // tests' loopback servers speak plain http
};

// Refuses a URL the policy does not allow, with a text that names it.
Result<void> check_url(const std::string& url, const UrlPolicy& policy);

struct HttpAnswer {
  long status = 0;
};

// Fetches `url`, handing the body to `sink` piece by piece; a body beyond `max_bytes` ends the
// transfer with an error. Only 200 hands a body on; other statuses are returned without one.
// Setting `*cancel` ends a running transfer with an error.
Result<HttpAnswer> http_get(const std::string& url, const UrlPolicy& policy, std::size_t max_bytes,
                            const std::function<Result<void>(std::string_view)>& sink,
                            const std::atomic<bool>* cancel = nullptr);

}  // namespace velto::updater
