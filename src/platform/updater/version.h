#pragma once
// Semantic versions ("1.2.3", "1.2.3-beta.1", "v1.2.3", build metadata ignored) and their order.

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto::updater {

struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a release

  std::string text() const;
};

std::optional<Version> parse_version(std::string_view text);

// Precedence by the semantic-versioning rules: a pre-release sorts before its release; numeric
// identifiers compare as numbers and before alphanumeric ones.
std::strong_ordering compare(const Version& a, const Version& b);

}  // namespace velto::updater
