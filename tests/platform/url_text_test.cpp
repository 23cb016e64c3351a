/*
 * Tests the URL handling of the platform layer. It checks which command-line arguments count as a
 * deep link and the canonical URL that comes out of them. It checks that DeepLinkState hands each
 * accepted link to the page once, and that deep-link arguments are dropped from argument lists and
 * wiped from argv in place. It also checks which URLs an Opener passes to its launch callback.
 * Expected URLs are in the URL Standard's serialised form, which can differ from what was typed.
 */
#include <gtest/gtest.h>

#include "platform/deep_link.h"
#include "platform/opener.h"
#include "platform/url_text.h"

namespace velto {
namespace {

const std::vector<std::string> kSchemes{"velto"};

TEST(DeepLink, OnlyOneUrlOfOurSchemeIsALink) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> link;
  };
  // A link needs exactly one argument after the program path; none, or two links, give nullopt.
  // The scheme is lowercased, surrounding blanks are trimmed, and a space is percent-encoded. A
  // port above 65535 fails parsing.
  const Case cases[] = {
      {{"/usr/bin/velto", "velto://auth-callback?token=x"}, "velto://auth-callback?token=x"},
      {{"/usr/bin/velto", "velto://auth-callback"}, "velto://auth-callback"},
      {{"/usr/bin/velto", "VELTO://auth-callback"}, "velto://auth-callback"},
      {{"/usr/bin/velto", "  velto://auth-callback\n"}, "velto://auth-callback"},
      {{"/usr/bin/velto", "velto://auth-callback?error=a b"}, "velto://auth-callback?error=a%20b"},
      {{"/usr/bin/velto", "velto:opaque"}, "velto:opaque"},
      {{"/usr/bin/velto"}, std::nullopt},
      {{"/usr/bin/velto", "velto://a", "velto://b"}, std::nullopt},
      {{"/usr/bin/velto", "https://example.com"}, std::nullopt},
      {{"/usr/bin/velto", "not a url"}, std::nullopt},
      {{"/usr/bin/velto", "/home/u/file.mp4"}, std::nullopt},
      {{"/usr/bin/velto", "velto://auth|callback"}, std::nullopt},  // no host holds '|'
      {{"/usr/bin/velto", "velto://host:port/"}, std::nullopt},
      {{"/usr/bin/velto", "veltox://auth-callback"}, std::nullopt},
      // Parsed and serialised as the URL Standard says, not as typed.
      {{"/usr/bin/velto", "velto://h/a/../b"}, "velto://h/b"},
      {{"/usr/bin/velto", "velto://h/a/./%2e%2E/b"}, "velto://h/b"},
      {{"/usr/bin/velto", "velto://h:0080/x"}, "velto://h:80/x"},
      {{"/usr/bin/velto", "velto://H.Example/x"}, "velto://H.Example/x"},  // opaque host: kept as typed
      {{"/usr/bin/velto", "velto://h:65535/"}, "velto://h:65535/"},
      {{"/usr/bin/velto", "velto://h:99999/"}, std::nullopt},
      {{"/usr/bin/velto", "velto://h:65536/"}, std::nullopt},
      {{"/usr/bin/velto", "velto://[::1/"}, std::nullopt},
      {{"/usr/bin/velto", "velto://a b/"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    // The guard keeps the message safe for the rows with an empty list or only a program path.
    EXPECT_EQ(deep_link_from_args(c.args, kSchemes), c.link) << (c.args.size() > 1 ? c.args[1] : "");
  }
}

// Until the page has asked for its start links, the last accepted link waits for it; after,
// each link goes out as the event. Either way each is handed over once.
TEST(DeepLink, EachLinkReachesThePageOnce) {
  DeepLinkState state;
  std::vector<std::vector<std::string>> emitted;
  auto emit = [&emitted](const std::vector<std::string>& urls) { emitted.push_back(urls); };
  // Before the first take_current, accept stores the link without emitting, and a later link
  // replaces it, so "b" alone is handed over.
  state.accept("velto://a", emit);
  state.accept("velto://b", emit);
  EXPECT_TRUE(emitted.empty());
  EXPECT_EQ(state.take_current(), std::vector<std::string>{"velto://b"});
  EXPECT_FALSE(state.take_current());  // a second ask (a reload) gets nothing
  // Once take_current has been called, accept emits at once instead of storing, so nothing is left
  // to take.
  state.accept("velto://c", emit);
  EXPECT_EQ(emitted, std::vector<std::vector<std::string>>{{"velto://c"}});
  EXPECT_FALSE(state.take_current());

  DeepLinkState none;
  EXPECT_FALSE(none.take_current());
}

TEST(DeepLink, DeepLinkArgumentsLeaveTheCommandLineAndARestart) {
  const std::vector<std::string> schemes{"velto"};
  struct Case {
    const char* arg;
    bool deep_link;
  };
  // This check is looser than deep_link_from_args. Anything the URL parser would read as our
  // scheme counts, even when the rest is not a valid URL, so that text still leaves the command
  // line.
  const Case cases[] = {
      {"velto://auth-callback?token=x", true},
      {"VELTO://auth-callback?token=x", true},
      {" \x01velto:x", true},          // the URL parser skips leading controls and spaces
      {"vel\tto://a", true},           // and drops tabs anywhere
      {"velto://auth|callback?token=x", true},  // no valid URL, still a token
      {"velto:", true},
      {"velto", false},
      {"velto-app://localhost/", false},
      {"https://example.com/?velto://x", false},
      {"--verbose", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_deep_link_argument(c.arg, schemes), c.deep_link) << c.arg;

  // The scheme match ignores case, and argv[0] is always kept.
  EXPECT_EQ(without_deep_links({"/usr/bin/velto", "velto://a?token=x", "--flag", "VELTO:b"}, schemes),
            (std::vector<std::string>{"/usr/bin/velto", "--flag"}));
  // The program path itself is never taken out.
  EXPECT_EQ(without_deep_links({"velto:weird-program-name"}, schemes), std::vector<std::string>{"velto:weird-program-name"});

  std::string program = "/usr/bin/velto";
  std::string link = "velto://auth-callback?token=secret";
  std::string other = "--flag";
  char* argv[] = {program.data(), link.data(), other.data(), nullptr};
  // The link's characters are overwritten with NULs in place, which the backing string `link`
  // shows. The count 3 leaves out the null terminator.
  scrub_deep_link_arguments(3, argv, schemes);
  EXPECT_EQ(std::string(argv[0]), "/usr/bin/velto");
  EXPECT_EQ(link, std::string(link.size(), '\0'));
  EXPECT_EQ(std::string(argv[2]), "--flag");
}

TEST(Opener, OpensOnlyInsideItsScope) {
  const std::vector<std::string> scope{"mailto:*", "tel:*", "http://*", "https://*"};
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.com/auth/github?x=1", true},
      {"http://example.com", true},
      {"HTTPS://example.com", true},
      {"mailto:someone@example.com", true},
      {"tel:+3861234567", true},
      {"file:///etc/passwd", false},
      {"FILE:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"velto://auth-callback?token=x", false},
      {"ftp://example.com", false},
      {"https:example.com", true},  // the standard reads it as https://example.com/
      {"https://exa mple.com", false},
      {"https://example.com:99999/", false},
      {"/etc/passwd", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(opener_scope_allows(c.url, scope), c.allowed) << c.url;

  std::vector<std::string> launched;
  // The callback records each URL it is given, so the test can see what the Opener let through.
  Opener opener(scope, [&launched](const std::string& url) -> Result<void> {
    launched.push_back(url);
    return {};
  });
  auto refused = opener.open_url("file:///etc/passwd");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "not allowed to open url file:///etc/passwd");
  EXPECT_TRUE(opener.open_url("https://example.com/a b"));
  EXPECT_TRUE(opener.open_url("HTTPS://Example.COM:443/x/../y"));
  // The refused file URL never reaches the callback. The launched URLs are serialised: the space
  // is encoded, scheme and host are lowercased, the default port 443 is dropped and dot segments
  // are resolved.
  EXPECT_EQ(launched, (std::vector<std::string>{"https://example.com/a%20b", "https://example.com/y"}));
}

TEST(UrlText, GlobStarMatchesAnyRun) {
  EXPECT_TRUE(glob_matches("a*", "a"));
  EXPECT_TRUE(glob_matches("a*c", "abbbc"));
  EXPECT_TRUE(glob_matches("*", ""));
  EXPECT_FALSE(glob_matches("a*c", "abcd"));
  EXPECT_FALSE(glob_matches("http://*", "https://x"));
}

}  // namespace
}  // namespace velto
