/*
 * Fetches an update URL with libcurl: on_body passes each body piece to the caller's sink, and
 * on_progress checks for cancellation. A Transfer on http_get's stack is the state both callbacks
 * share, and an error they record is reported in place of libcurl's own code.
 */
#include "platform/updater/http_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <optional>

namespace velto::updater {

namespace {

struct CurlUrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct CurlTextFree {
  void operator()(char* p) const { curl_free(p); }
};

bool curl_ready() {
  // Runs once, on first use; a failed initialisation stays failed for the rest of the run.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  return host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

struct Transfer {
  const std::function<Result<void>(std::string_view)>* sink;
  std::size_t max_bytes;
  std::size_t received = 0;
  std::optional<Error> error;
  long status = 0;
  CURL* curl;
  const std::atomic<bool>* cancel;
};

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& t = *static_cast<Transfer*>(user);
  // A non-zero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
  return t.cancel != nullptr && t.cancel->load() ? 1 : 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // The status is fetched with the first piece of the body and kept, so later pieces know whether
  // to reach the sink.
  if (t.status == 0) curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &t.status);
  // Written as a subtraction so that received + n cannot overflow, and received never exceeds
  // max_bytes: with a limit of 100, 90 received and 20 more, 20 > 10 refuses.
  if (n > t.max_bytes - t.received) {
    t.error = fail("the download is larger than the limit of " + std::to_string(t.max_bytes) + " bytes");
    return CURL_WRITEFUNC_ERROR;
  }
  t.received += n;
  if (t.status != 200) return n;  // an error page is read, within the cap, and dropped
  if (auto ok = (*t.sink)(std::string_view(data, n)); !ok) {
    // The sink's own error is kept and returned instead of libcurl's generic write error.
    t.error = std::move(ok).take_error();
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

}  // namespace

Result<void> check_url(const std::string& url, const UrlPolicy& policy) {
  if (!curl_ready()) return fail("the HTTP library could not start");
  std::unique_ptr<CURLU, CurlUrlFree> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return fail("the update address `" + url + "` is not a URL");
  }
  char* scheme_raw = nullptr;
  char* host_raw = nullptr;
  curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme_raw, 0);
  curl_url_get(parsed.get(), CURLUPART_HOST, &host_raw, 0);
  std::unique_ptr<char, CurlTextFree> scheme(scheme_raw), host(host_raw);
  const std::string_view s = scheme ? scheme.get() : "";
  if (s == "https") return {};
  // Plain http passes only when the policy allows it and the host is loopback; a missing scheme or
  // host fails.
  if (s == "http" && policy.allow_loopback_http && host && is_loopback_host(host.get())) return {};
  return fail("the update address `" + url + "` is not https");
}

Result<HttpAnswer> http_get(const std::string& url, const UrlPolicy& policy, std::size_t max_bytes,
                            const std::function<Result<void>(std::string_view)>& sink,
                            const std::atomic<bool>* cancel) {
  if (auto ok = check_url(url, policy); !ok) return std::move(ok).take_error();
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) return fail("the HTTP library could not start");
  Transfer t{&sink, max_bytes, 0, std::nullopt, 0, curl.get(), cancel};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // The connection itself is limited to the allowed protocols, in addition to the check above.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, policy.allow_loopback_http ? "https,http" : "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // A redirect may only go to https, even when the first request used loopback http.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // Keeps libcurl from using signals for its timeouts, since this runs on a worker thread.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
  // A server that stalls below 1 KiB/s for 30 s is given up on.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1024L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
  // Lets libcurl refuse at once when the server announces a size over the cap; on_body still caps
  // bodies sent without a size.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
  curl_easy_setopt(c, CURLOPT_USERAGENT, "velto-updater");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // The progress callback, and with it cancellation, only runs when NOPROGRESS is off.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  const CURLcode code = curl_easy_perform(c);
  // Errors recorded by the callbacks come first, since libcurl then reports only a generic write
  // or abort code.
  if (t.error) return std::move(*t.error);
  if (code == CURLE_ABORTED_BY_CALLBACK) return fail("the transfer was cancelled");
  if (code == CURLE_FILESIZE_EXCEEDED) {
    return fail("the download is larger than the limit of " + std::to_string(max_bytes) + " bytes");
  }
  if (code != CURLE_OK) return fail("cannot fetch `" + url + "`: " + curl_easy_strerror(code));
  HttpAnswer answer;
  // Any status, not just 200, succeeds here; the caller must check answer.status.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

}  // namespace velto::updater
