/*
 * Tests of the page's Content Security Policy. inline_script_hashes picks out each closed inline
 * script with no src attribute and yields a hash source for it. cloud_connect_sources turns one
 * cloud origin into an http(s) and a ws(s) source, or an empty string when the origin is unusable.
 * page_content_security_policy joins both into the full header. A last test checks that the
 * configured cloud origin matches the web interface's default.
 */
#include "platform/page_policy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "config/app_config.h"

namespace velto {
namespace {

constexpr const char* kInline = "'sha256-UwYTgd2DL2VSvb2lK6wO/b4I03bZjGCTyEkh5D7kH3c='";  // "window.__inlineRan = true;"
constexpr const char* kEmpty = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";

// Only the served page's own inline scripts are allowed, each by the hash of its exact text.
TEST(PagePolicy, HashesEachInlineScriptOfThePage) {
  // Each case pairs a page with the hash sources it must yield, in the order its scripts appear.
  struct Case {
    const char* html;
    std::vector<std::string> hashes;
  };
  const Case cases[] = {
      {"<html><body>no scripts</body></html>", {}},
      {"<script type=\"module\" src=\"/assets/index.js\"></script>", {}},
      {"<script type=module crossorigin src=/a.js></script><script>window.__inlineRan = true;</script>", {kInline}},
      {"<SCRIPT>window.__inlineRan = true;</SCRIPT >", {kInline}},
      {"<script data-srcx=\"1\">window.__inlineRan = true;</script>", {kInline}},  // not a src attribute
      {"<script></script><script>window.__inlineRan = true;</script>", {kEmpty, kInline}},
      {"<scripts>window.__inlineRan = true;</scripts>", {}},
      {"<script>window.__inlineRan = true;", {}},  // never closed: not allowed
      {"<script", {}},
      {"", {}},
  };
  // The page is printed on failure, so the failing case is named.
  for (const auto& c : cases) EXPECT_EQ(inline_script_hashes(c.html), c.hashes) << c.html;
}

TEST(PagePolicy, ConnectsOnlyToTheCloudOrigin) {
  struct Case {
    const char* origin;
    const char* sources;
  };
  // Per these cases, scheme and host are lowercased and the default port and a lone trailing slash
  // are dropped. A path, userinfo, query or non-http scheme gives an empty string, and the socket
  // source follows the scheme: ws for http, wss for https.
  const Case cases[] = {
      {"https://cloud.velto.app", "https://cloud.velto.app wss://cloud.velto.app"},
      {"HTTPS://Cloud.Velto.App:443/", "https://cloud.velto.app wss://cloud.velto.app"},
      {"https://cloud.example:8443", "https://cloud.example:8443 wss://cloud.example:8443"},
      {"http://127.0.0.1:4000", "http://127.0.0.1:4000 ws://127.0.0.1:4000"},
      {"https://cloud.velto.app/api", ""},
      {"https://user:pw@cloud.velto.app", ""},
      {"https://cloud.velto.app/?x", ""},
      {"wss://cloud.velto.app", ""},
      {"file:///etc", ""},
      {"not an origin", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cloud_connect_sources(c.origin), c.sources) << c.origin;
}

TEST(PagePolicy, TheWholePolicy) {
  // The expected string fixes the directive order: script-src lists the page's hashes after
  // 'self', and connect-src lists the cloud sources after 'self'.
  EXPECT_EQ(page_content_security_policy("<script>window.__inlineRan = true;</script>", "https://cloud.velto.app"),
            std::string("default-src 'self'; script-src 'self' ") + kInline +
                "; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
                "connect-src 'self' https://cloud.velto.app wss://cloud.velto.app; object-src 'none'; "
                "base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
  // Without a usable cloud origin the page reaches nothing but itself.
  EXPECT_NE(page_content_security_policy("", "ftp://x").find("connect-src 'self'; "), std::string::npos);
}

// The origin the policy lets the page reach is the one the page talks to unless told otherwise.
TEST(PagePolicy, TheConfiguredCloudOriginIsThePagesDefault) {
  // The path climbs from the fixture page to the web interface's source. Without that source the
  // test is skipped, not failed.
  std::ifstream in(std::string(VELTO_FIXTURE_PAGE) + "/../../../ui/src/account/apiOrigin.ts");
  if (!in) GTEST_SKIP() << "no web interface in this checkout";
  std::stringstream text;
  text << in.rdbuf();
  // The TypeScript constant must hold exactly the origin generate_context() configures, in single
  // quotes.
  EXPECT_NE(text.str().find("DEFAULT_API_ORIGIN = '" + generate_context().cloud_origin + "'"), std::string::npos);
}

}  // namespace
}  // namespace velto
