/*
 * Builds the page's content security policy header. inline_script_hashes scans a lowercased copy
 * of the HTML for script elements and hashes the original bytes of each one without a src
 * attribute. cloud_connect_sources turns a bare http(s) origin into its two connection sources.
 * page_content_security_policy puts both into fixed directives.
 */
#include "platform/page_policy.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>

#include "platform/url_text.h"

namespace velto {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string sha256_source(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  // Base64 gives 4 characters for every 3 bytes, rounded up: 32 digest bytes need 44 characters,
  // plus one for the NUL that EVP_EncodeBlock writes.
  unsigned char encoded[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  const int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length)) + "'";
}

bool has_src_attribute(std::string_view tag) {
  // An occurrence of "src" counts only as a whole attribute name: it must follow whitespace and
  // come before "=", ">", "/" or the tag's end, so "data-src" and "srcset" do not match.
  for (std::size_t at = tag.find("src"); at != std::string_view::npos; at = tag.find("src", at + 1)) {
    const bool starts = at > 0 && std::isspace(static_cast<unsigned char>(tag[at - 1]));
    std::size_t after = at + 3;
    while (after < tag.size() && std::isspace(static_cast<unsigned char>(tag[after]))) ++after;
    const bool ends = after >= tag.size() || tag[after] == '=' || tag[after] == '>' || tag[after] == '/';
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> inline_script_hashes(std::string_view html) {
  const std::string text = lower(html);  // same length: positions carry over to `html`
  std::vector<std::string> hashes;
  std::size_t at = 0;
  // The character after "<script" must be whitespace or ">", so a longer tag name such as
  // "<scripts" is skipped.
  while ((at = text.find("<script", at)) != std::string::npos) {
    const std::size_t name_end = at + 7;
    if (name_end >= text.size()) break;
    const char next = text[name_end];
    if (!std::isspace(static_cast<unsigned char>(next)) && next != '>') {
      at = name_end;
      continue;
    }
    const std::size_t tag_end = text.find('>', name_end);
    if (tag_end == std::string::npos) break;
    const std::size_t close = text.find("</script", tag_end + 1);
    if (close == std::string::npos) break;
    if (!has_src_attribute(std::string_view(text).substr(name_end, tag_end - name_end))) {
      // The hash covers the untouched bytes of `html` between the opening tag's ">" and
      // "</script", not the lowercased copy.
      hashes.push_back(sha256_source(html.substr(tag_end + 1, close - tag_end - 1)));
    }
    at = close + 8;
  }
  return hashes;
}

std::string cloud_connect_sources(std::string_view origin) {
  auto url = parse_absolute_url(origin);
  if (!url || (url->scheme != "https" && url->scheme != "http")) return "";
  // A bare origin serialises as itself with a "/" path; anything more is not an origin.
  const std::string& serialized = url->serialized;
  if (serialized.back() != '/' || serialized.find('@') != std::string::npos) return "";
  const std::string bare = serialized.substr(0, serialized.size() - 1);
  if (bare.find('/', url->scheme.size() + 3) != std::string::npos || bare.find_first_of("?#") != std::string::npos) {
    return "";
  }
  return bare + " ws" + bare.substr(4);
}

std::string page_content_security_policy(std::string_view html, std::string_view cloud_origin) {
  std::string scripts = "'self'";
  for (const auto& hash : inline_script_hashes(html)) scripts += " " + hash;
  std::string connect = "'self'";
  if (const std::string cloud = cloud_connect_sources(cloud_origin); !cloud.empty()) connect += " " + cloud;
  return "default-src 'self'; script-src " + scripts + "; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
         "connect-src " + connect + "; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

}  // namespace velto
