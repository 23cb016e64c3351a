#pragma once
// The argument with which the updater starts a newly unpacked program before switching to it.
// The program answers it without opening a window: that it starts at all (its architecture, its
// libraries, every symbol bound at load) and that what a start needs beyond that is there (the
// program's own checks) make the check; status 0 passes it.

#include <string>
#include <string_view>
#include <vector>

namespace velto::updater {

inline constexpr std::string_view kSelfCheckArgument = "--self-check";

inline bool is_self_check(const std::vector<std::string>& args) {
  return args.size() == 2 && args[1] == kSelfCheckArgument;
}

}  // namespace velto::updater
