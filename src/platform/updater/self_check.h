#pragma once
// The argument with which the updater starts a newly unpacked program before switching to it.
// The program answers it by exiting with status 0 at once, before it opens anything: that it
// starts at all (its architecture, its libraries) is the check.

#include <string_view>

namespace velto::updater {

inline constexpr std::string_view kSelfCheckArgument = "--self-check";

inline bool is_self_check(int argc, char** argv) { return argc == 2 && argv[1] == kSelfCheckArgument; }

}  // namespace velto::updater
