#pragma once
// The content security policy that the program's own origin serves with each of its HTML pages,
// as a response header of the page scheme. It allows the page's own files, the inline scripts of
// the served page itself (by their SHA-256 hashes, so a script added to the page later never
// runs), inline styles, data: images (thumbnails), and connections to the page's own origin and
// to the cloud service's origin (https and wss; http and ws where the configuration names a
// plain http origin). Nothing else: no plugins, no base URL, no form submission, no framing.
// Pure; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace velto {

// "'sha256-<base64>'" for each inline script element of `html` (a <script> without a src
// attribute), in document order. A script element this reader does not recognise is left out,
// and with it the script: it is refused, never allowed by mistake.
std::vector<std::string> inline_script_hashes(std::string_view html);

// The connection sources of a cloud origin: "https://h wss://h" for "https://h", "http://h ws://h"
// for "http://h". Empty when `origin` is no bare http(s) origin (a path, credentials, another
// scheme), so that nothing but the page's own origin is reachable then.
std::string cloud_connect_sources(std::string_view origin);

// The whole header value for the page `html`.
std::string page_content_security_policy(std::string_view html, std::string_view cloud_origin);

}  // namespace velto
